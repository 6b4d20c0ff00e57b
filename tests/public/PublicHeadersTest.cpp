// Compiles against the public headers alone and links the runtime library, as
// an application ported from the older engine does. Checks the layouts that
// such code (and any data it exchanges) depends on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZAVOBDE.h"
#include "ZAVODbTables.h"

namespace {

using namespace Zavolant;

// A record's size (and the offset of its last field) is a fixed byte count
// plus a number of pointers; for pointer-free records the pointer count is 0.
struct RecordLayout {
    const char* name;
    std::size_t size, fixed, pointers;
    std::size_t lastOffset, lastFixed, lastPointers;
};

const RecordLayout kRecords[] = {
    {"DBIEnv", sizeof(DBIEnv), 588, 0, offsetof(DBIEnv, szClientName), 556, 0},
    {"SYSVersion", sizeof(SYSVersion), 32, 0, offsetof(SYSVersion, szVersion), 12, 0},
    {"SYSConfig", sizeof(SYSConfig), 346, 0, offsetof(SYSConfig, szLangDriver), 314, 0},
    {"SYSInfo", sizeof(SYSInfo), 14, 0, offsetof(SYSInfo, iCursors), 12, 0},
    {"CLIENTInfo", sizeof(CLIENTInfo), 327, 0, offsetof(CLIENTInfo, szLang), 295, 0},
    {"SESInfo", sizeof(SESInfo), 562, 0, offsetof(SESInfo, szPrivDir), 301, 0},
    {"FLDDesc", sizeof(FLDDesc), 62, 0, offsetof(FLDDesc, iUnUsed), 58, 0},
    {"BLOBParamDesc", sizeof(BLOBParamDesc), 12, 1, offsetof(BLOBParamDesc, iUnUsed), 4, 1},
    {"IDXDesc", sizeof(IDXDesc), 893, 0, offsetof(IDXDesc, iUnUsed), 861, 0},
    {"VCHKDesc", sizeof(VCHKDesc), 1219, 0, offsetof(VCHKDesc, szLkupTblName), 958, 0},
    {"RINTDesc", sizeof(RINTDesc), 373, 0, offsetof(RINTDesc, aiOthTabFld), 341, 0},
    {"SECDesc", sizeof(SECDesc), 1064, 0, offsetof(SECDesc, aprvFld), 40, 0},
    {"ObjAttrDesc", sizeof(ObjAttrDesc), 2, 1, offsetof(ObjAttrDesc, pszAttributeName), 2, 0},
    {"ObjTypeDesc", sizeof(ObjTypeDesc), 34, 0, offsetof(ObjTypeDesc, szTypeName), 2, 0},
    {"ObjParentDesc", sizeof(ObjParentDesc), 4, 0, offsetof(ObjParentDesc, iParentFldNum), 2, 0},
    {"ServerColDesc", sizeof(ServerColDesc), 4, 0, offsetof(ServerColDesc, bServerCol), 2, 0},
    {"CURProps", sizeof(CURProps), 427, 0, offsetof(CURProps, iUnUsed), 395, 0},
    {"RECProps", sizeof(RECProps), 14, 0, offsetof(RECProps, bDeleteFlag), 12, 0},
    {"XInfo", sizeof(XInfo), 10, 0, offsetof(XInfo, uNests), 8, 0},
    {"CRTblDesc", sizeof(CRTblDesc), 634, 12, offsetof(CRTblDesc, pOptData), 634, 11},
    {"BATTblDesc", sizeof(BATTblDesc), 357, 1, offsetof(BATTblDesc, szPassword), 325, 1},
    {"DRVType", sizeof(DRVType), 156, 0, offsetof(DRVType, iUnUsed), 126, 0},
    {"TBLType", sizeof(TBLType), 156, 0, offsetof(TBLType, iUnUsed), 124, 0},
    {"IDXType", sizeof(IDXType), 148, 0, offsetof(IDXType, iUnUsed), 116, 0},
    {"FLDType", sizeof(FLDType), 164, 0, offsetof(FLDType, iUnUsed), 132, 0},
    {"CBPROGRESSDesc", sizeof(CBPROGRESSDesc), 130, 0, offsetof(CBPROGRESSDesc, szMsg), 2, 0},
    {"DELAYUPDCbDesc", sizeof(DELAYUPDCbDesc), 8, 2, offsetof(DELAYUPDCbDesc, pOldRecBuf), 8, 1},
    {"TCBDBLogin", sizeof(TCBDBLogin), 76, 1, offsetof(TCBDBLogin, hDb), 76, 0},
    {"TRACEDesc", sizeof(TRACEDesc), 7, 0, offsetof(TRACEDesc, pszTrace), 6, 0},
    {"TuObjDesc", sizeof(TuObjDesc), 1219, 0, 0, 0, 0},
    {"RESTCbDesc", sizeof(RESTCbDesc), 1229, 0, offsetof(RESTCbDesc, uObjDesc), 10, 0},
    {"CBEntry", sizeof(CBEntry), 160, 0, offsetof(CBEntry, szHelp), 32, 0},
    {"CBInputDesc", sizeof(CBInputDesc), 778, 0, offsetof(CBInputDesc, acbEntry), 138, 0},
    {"CBLoginDesc", sizeof(CBLoginDesc), 96, 0, offsetof(CBLoginDesc, szUserPassword), 64, 0},
    {"FMTNumber", sizeof(FMTNumber), 4, 0, offsetof(FMTNumber, bLeadingZero), 3, 0},
    {"FMTDate", sizeof(FMTDate), 9, 0, offsetof(FMTDate, bDayLeadingZero), 8, 0},
    {"FMTTime", sizeof(FMTTime), 16, 0, offsetof(FMTTime, bMilSeconds), 15, 0},
    {"FMTBcd", sizeof(FMTBcd), 34, 0, offsetof(FMTBcd, iFraction), 2, 0},
    {"DBIErrInfo", sizeof(DBIErrInfo), 642, 0, offsetof(DBIErrInfo, szContext), 130, 0},
    {"DBDesc", sizeof(DBDesc), 357, 0, offsetof(DBDesc, szDbType), 325, 0},
    {"USERDesc", sizeof(USERDesc), 41, 0, offsetof(USERDesc, szSerialNum), 19, 0},
    {"TBLBaseDesc", sizeof(TBLBaseDesc), 574, 0, offsetof(TBLBaseDesc, bSynonym), 572, 0},
    {"TBLExtDesc", sizeof(TBLExtDesc), 52, 0, offsetof(TBLExtDesc, bValidInfo), 50, 0},
    {"TBLFullDesc", sizeof(TBLFullDesc), 626, 0, offsetof(TBLFullDesc, tblExt), 574, 0},
    {"FILEDesc", sizeof(FILEDesc), 279, 0, offsetof(FILEDesc, tmTime), 275, 0},
    {"SPDesc", sizeof(SPDesc), 73, 0, offsetof(SPDesc, tmTime), 69, 0},
    {"SPParamDesc", sizeof(SPParamDesc), 52, 0, offsetof(SPParamDesc, uNullOffset), 50, 0},
    {"DBIFUNCDesc", sizeof(DBIFUNCDesc), 293, 0, offsetof(DBIFUNCDesc, eStdFn), 289, 0},
    {"DBIFUNCArgDesc", sizeof(DBIFUNCArgDesc), 8, 0, offsetof(DBIFUNCArgDesc, ufuncFlags), 6, 0},
    {"CFGDesc", sizeof(CFGDesc), 292, 0, offsetof(CFGDesc, bHasSubnodes), 290, 0},
    {"FMLDesc", sizeof(FMLDesc), 299, 0, offsetof(FMLDesc, szFileName), 38, 0},
    {"LDDesc", sizeof(LDDesc), 70, 0, offsetof(LDDesc, AlternateCpPlatform), 68, 0},
    {"LOCKDesc", sizeof(LOCKDesc), 27, 0, offsetof(LOCKDesc, iInfo), 25, 0},
    {"CANHdr", sizeof(CANHdr), 8, 0, offsetof(CANHdr, canOp), 4, 0},
    {"CANUnary", sizeof(CANUnary), 10, 0, offsetof(CANUnary, iOperand1), 8, 0},
    {"CANBinary", sizeof(CANBinary), 12, 0, offsetof(CANBinary, iOperand2), 10, 0},
    {"CANField", sizeof(CANField), 12, 0, offsetof(CANField, iNameOffset), 10, 0},
    {"CANConst", sizeof(CANConst), 14, 0, offsetof(CANConst, iOffset), 12, 0},
    {"CANTuple", sizeof(CANTuple), 10, 0, offsetof(CANTuple, iSize), 8, 0},
    {"CANContinue", sizeof(CANContinue), 10, 0, offsetof(CANContinue, iContOperand), 8, 0},
    {"CANCompare", sizeof(CANCompare), 16, 0, offsetof(CANCompare, iOperand2), 14, 0},
    {"CANFunc", sizeof(CANFunc), 12, 0, offsetof(CANFunc, iElemOffset), 10, 0},
    {"CANListElem", sizeof(CANListElem), 12, 0, offsetof(CANListElem, iNextOffset), 10, 0},
    {"CANUdf", sizeof(CANUdf), 16, 0, offsetof(CANUdf, iOffSzUDF), 14, 0},
    {"CANList", sizeof(CANList), 18, 0, offsetof(CANList, iOffset), 16, 0},
    {"CANNode", sizeof(CANNode), 18, 0, 0, 0, 0},
    {"CANExpr", sizeof(CANExpr), 10, 0, offsetof(CANExpr, iLiteralStart), 8, 0},
    {"FILTERInfo", sizeof(FILTERInfo), 12, 2, offsetof(FILTERInfo, bActive), 10, 2},
    {"DBIQryProp", sizeof(DBIQryProp), 48, 0, offsetof(DBIQryProp, bChange), 46, 0},
    {"DBIQryProgress", sizeof(DBIQryProgress), 12, 0, offsetof(DBIQryProgress, elemCompleted), 8, 0},
    {"QueryLowProps", sizeof(QueryLowProps), 29, 0, offsetof(QueryLowProps, livenessDesired), 25, 0},
    {"LIST", sizeof(LIST), 0, 2, offsetof(LIST, cdr), 0, 1},
    {"SQLRelation", sizeof(SQLRelation), 1060, 1, offsetof(SQLRelation, iRowNo), 1058, 1},
    {"SQLColumn", sizeof(SQLColumn), 1066, 2, offsetof(SQLColumn, plCell), 1066, 1},
    {"SQLConstant", sizeof(SQLConstant), 265, 0, offsetof(SQLConstant, szConstValue), 4, 0},
    {"SQLExpr", sizeof(SQLExpr), 8, 1, offsetof(SQLExpr, plOperands), 8, 0},
    {"SQLAggr", sizeof(SQLAggr), 10, 2, offsetof(SQLAggr, pAggrName), 10, 1},
    {"SQLCell", sizeof(SQLCell), 269, 0, offsetof(SQLCell, iRow), 265, 0},
    {"SQLObject", sizeof(SQLObject), 1066, 2, 0, 0, 0},
    {"TSQLRequest", sizeof(TSQLRequest), 22, 10, offsetof(TSQLRequest, plAlias), 22, 9},
    {"STMTBaseDesc", sizeof(STMTBaseDesc), 337, 0, offsetof(STMTBaseDesc, bConstant), 333, 0},
    {"TOSBLObj", sizeof(TOSBLObj), 98, 1, offsetof(TOSBLObj, LdLCID), 94, 1},
    {"DROBJType", sizeof(DROBJType), 240, 0, offsetof(DROBJType, aulReserved), 200, 0},
    {"DBIEnumFld", sizeof(DBIEnumFld), 168, 0, offsetof(DBIEnumFld, aulReserved), 128, 0},
    {"DREnumAttrDomain", sizeof(DREnumAttrDomain), 78, 1, offsetof(DREnumAttrDomain, aulReserved), 38, 1},
    {"DRATTRDesc", sizeof(DRATTRDesc), 320, 0, offsetof(DRATTRDesc, aulReserved), 280, 0},
    {"DRRELType", sizeof(DRRELType), 374, 0, offsetof(DRRELType, aulReserved), 334, 0},
    {"DRObject", sizeof(DRObject), 6, 0, offsetof(DRObject, iVersion), 4, 0},
    {"DataSources", sizeof(DataSources), 17005, 0, offsetof(DataSources, bRequired), 17001, 0},
};

TEST(PublicHeaders, RecordsArePackedToTheirFieldWidths) {
    for (const RecordLayout& r : kRecords) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.size, r.fixed + r.pointers * sizeof(void*));
        EXPECT_EQ(r.lastOffset, r.lastFixed + r.lastPointers * sizeof(void*));
    }
}

TEST(PublicHeaders, VariantRecordsOverlayTheirMembers) {
    TuObjDesc u{};
    EXPECT_EQ(static_cast<void*>(&u.fldDesc), static_cast<void*>(&u.secDesc));
    EXPECT_EQ(sizeof(TuObjDesc), sizeof(VCHKDesc));
    EXPECT_EQ(sizeof(CANNode), sizeof(CANList));
    SQLObject o{};
    o.esType = 3;
    EXPECT_EQ(o.pCell.esType, 3);
    EXPECT_EQ(sizeof(SQLObject), sizeof(SQLColumn));
}

// Each enumeration takes four bytes and numbers its members from 0 in order,
// so its last member's value is the member count minus one.
struct EnumLayout {
    const char* name;
    std::size_t size;
    std::uint32_t lastValue, expectedLast;
};

const EnumLayout kEnums[] = {
    {"FLDVchk", sizeof(FLDVchk), static_cast<std::uint32_t>(fldvUNKNOWN), 2},
    {"FLDRights", sizeof(FLDRights), static_cast<std::uint32_t>(fldrUNKNOWN), 3},
    {"LKUPType", sizeof(LKUPType), static_cast<std::uint32_t>(lkupALLCORRESPHELP), 4},
    {"RINTType", sizeof(RINTType), static_cast<std::uint32_t>(rintDEPENDENT), 1},
    {"RINTQual", sizeof(RINTQual), static_cast<std::uint32_t>(rintCASCADE), 1},
    {"DBIOBJType", sizeof(DBIOBJType), static_cast<std::uint32_t>(objREPOSITORY), 9},
    {"DBIShareMode", sizeof(DBIShareMode), static_cast<std::uint32_t>(dbiOPENEXCL), 1},
    {"DBIOpenMode", sizeof(DBIOpenMode), static_cast<std::uint32_t>(dbiREADONLY), 1},
    {"DBILockType", sizeof(DBILockType), static_cast<std::uint32_t>(dbiREADLOCK), 2},
    {"XLTMode", sizeof(XLTMode), static_cast<std::uint32_t>(xltFIELD), 2},
    {"UPDLockMode", sizeof(UPDLockMode), static_cast<std::uint32_t>(updWHEREKEY), 2},
    {"TEXACTRECCNTExpensive", sizeof(TEXACTRECCNTExpensive), static_cast<std::uint32_t>(exactRecCntUNKNOWN), 2},
    {"DBIDelayedUpdCmd", sizeof(DBIDelayedUpdCmd), static_cast<std::uint32_t>(dbiDelayedUpdPrepare), 3},
    {"eXILType", sizeof(eXILType), static_cast<std::uint32_t>(xilREPEATABLEREAD), 2},
    {"eXEnd", sizeof(eXEnd), static_cast<std::uint32_t>(xendABORT), 2},
    {"eXState", sizeof(eXState), static_cast<std::uint32_t>(xsACTIVE), 1},
    {"DBISearchCond", sizeof(DBISearchCond), static_cast<std::uint32_t>(keySEARCHGEQ), 2},
    {"CROpType", sizeof(CROpType), static_cast<std::uint32_t>(crDROPADD), 10},
    {"eBATMode", sizeof(eBATMode), static_cast<std::uint32_t>(batchCOPY), 4},
    {"SORTOrder", sizeof(SORTOrder), static_cast<std::uint32_t>(sortDESCEND), 1},
    {"DRVCat", sizeof(DRVCat), static_cast<std::uint32_t>(drvOLEDBPROVIDER), 4},
    {"OPType", sizeof(OPType), static_cast<std::uint32_t>(opTBLOPEN), 6},
    {"PROPValid", sizeof(PROPValid), static_cast<std::uint32_t>(epropCANSET), 2},
    {"DelayUpdErrOpType", sizeof(DelayUpdErrOpType), static_cast<std::uint32_t>(delayupdDELETE), 3},
    {"RESTErrObjType", sizeof(RESTErrObjType), static_cast<std::uint32_t>(restrNEWTABLE), 11},
    {"CBInputId", sizeof(CBInputId), static_cast<std::uint32_t>(cbiRINTMISSING), 6},
    {"CBSCType", sizeof(CBSCType), static_cast<std::uint32_t>(cbscSQL), 1},
    {"CBYieldStep", sizeof(CBYieldStep), static_cast<std::uint32_t>(cbYieldLast), 2},
    {"DBIQryLang", sizeof(DBIQryLang), static_cast<std::uint32_t>(qrylangSQL), 2},
    {"STMTParamType", sizeof(STMTParamType), static_cast<std::uint32_t>(paramRET), 4},
    {"STMTParamFormat", sizeof(STMTParamFormat), static_cast<std::uint32_t>(paramfmtNAME), 2},
    {"DBISTDFuncs", sizeof(DBISTDFuncs), static_cast<std::uint32_t>(fnINFMISC), 117},
    {"DBIFUNCOpts", sizeof(DBIFUNCOpts), static_cast<std::uint32_t>(fnListINCL_USER_DEF), 1},
    {"CFGMode", sizeof(CFGMode), static_cast<std::uint32_t>(cfgAll), 2},
    {"CFGUpdate", sizeof(CFGUpdate), static_cast<std::uint32_t>(cfgUpdateOff), 1},
    {"FMLType", sizeof(FMLType), static_cast<std::uint32_t>(fmlBLOBFILE), 8},
    {"CANOp", sizeof(CANOp), static_cast<std::uint32_t>(canASSIGN), 37},
    {"NODEClass", sizeof(NODEClass), static_cast<std::uint32_t>(nodeLISTELEM), 11},
    {"DBIQryType", sizeof(DBIQryType), static_cast<std::uint32_t>(dbiqryRESTART), 3},
    {"QryEvalMode", sizeof(QryEvalMode), static_cast<std::uint32_t>(qryModeNOWLOCAL), 4},
    {"LIVENESS", sizeof(LIVENESS), static_cast<std::uint32_t>(wantSPEED), 3},
    {"CHECKType", sizeof(CHECKType), static_cast<std::uint32_t>(chkCHECKDESC), 3},
    {"SQLOp", sizeof(SQLOp), static_cast<std::uint32_t>(opFULLOTRJOIN), 28},
    {"eRELConstraint", sizeof(eRELConstraint), static_cast<std::uint32_t>(eRelOneOne), 3},
    {"eRELCategory", sizeof(eRELCategory), static_cast<std::uint32_t>(eRelBASEDON), 3},
    {"DsInfoReq", sizeof(DsInfoReq), static_cast<std::uint32_t>(dsNumTblConstraint), 7},
};

TEST(PublicHeaders, EnumerationsAreFourBytesInDeclaredOrder) {
    for (const EnumLayout& e : kEnums) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.size, 4u);
        EXPECT_EQ(e.lastValue, e.expectedLast);
    }
    // A few members in the middle of the long lists.
    EXPECT_EQ(fnCOUNT, 1u);
    EXPECT_EQ(fnTO_CHAR, 55u);
    EXPECT_EQ(canLIKE, 30u);
    EXPECT_EQ(opOUTERJOIN, 17u);
}

TEST(PublicHeaders, ArraysHandlesAndBasicTypesHaveTheirWidths) {
    struct Width { const char* name; std::size_t size, expected; };
    const Width widths[] = {
        {"DBIPATH", sizeof(DBIPATH), 261}, {"DBINAME", sizeof(DBINAME), 32}, {"DBIEXT", sizeof(DBIEXT), 4},
        {"DBIDOTEXT", sizeof(DBIDOTEXT), 5}, {"DBIDRIVE", sizeof(DBIDRIVE), 128},
        {"DBITBLNAME", sizeof(DBITBLNAME), 261}, {"DBISPNAME", sizeof(DBISPNAME), 65},
        {"DBIUSERNAME", sizeof(DBIUSERNAME), 15}, {"DBIKEYEXP", sizeof(DBIKEYEXP), 221},
        {"DBIPICT", sizeof(DBIPICT), 176}, {"DBIMSG", sizeof(DBIMSG), 128},
        {"DBIDRTYPEDESC", sizeof(DBIDRTYPEDESC), 128}, {"DBISQLSTR", sizeof(DBISQLSTR), 8193},
        {"DBIKEY", sizeof(DBIKEY), 32}, {"DBIVCHK", sizeof(DBIVCHK), 256},
        {"NameList", sizeof(NameList), 4 * sizeof(void*)}, {"PacketList", sizeof(PacketList), 4 * sizeof(void*)},
        {"CBList", sizeof(CBList), 4 * sizeof(void*)}, {"IntList", sizeof(IntList), 16},
        {"CFGMode2", sizeof(CFGMode2), 4}, {"SQLType", sizeof(SQLType), 4},
        {"hDBICur", sizeof(hDBICur), sizeof(void*)}, {"WordBool", sizeof(WordBool), 2},
        {"LongBool", sizeof(LongBool), 4}, {"Boolean", sizeof(Boolean), 1},
    };
    for (const Width& w : widths) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.size, w.expected);
    }
}

SmallInt CompareFirstByte(Pointer& LdObj, Pointer& Value1, Pointer& Value2, SmallInt iLen) {
    (void)LdObj;
    (void)iLen;
    return static_cast<SmallInt>(*static_cast<Byte*>(Value1) - *static_cast<Byte*>(Value2));
}

TEST(PublicHeaders, SortCallbackTypeTakesPointersByReference) {
    pfSORTCompFn fn = CompareFirstByte;
    ppfSORTCompFn pfn = &fn;
    Byte a = 5, b = 3;
    Pointer ld = nullptr, v1 = &a, v2 = &b;
    EXPECT_EQ((*pfn)(ld, v1, v2, 1), 2);
}

TEST(PublicHeaders, EngineErrorCrossesTheLibraryBoundary) {
    try {
        throw EDBEngineError(9729);
    } catch (const Db::EDatabaseError& e) {
        const auto& engine = dynamic_cast<const EDBEngineError&>(e);
        ASSERT_EQ(engine.ErrorCount(), 1);
        EXPECT_EQ(engine.Errors(0)->Category(), ErrCat(9729));
        EXPECT_EQ(engine.Errors(0)->SubCode(), ErrCode(9729));
    }
}

}  // namespace
