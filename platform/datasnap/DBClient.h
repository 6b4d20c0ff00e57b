#pragma once
// The client dataset and provider in one include.
#include "datasnap/ClientDataSet.h"
#include "datasnap/DataPacket.h"
#include "datasnap/Provider.h"
