// The component form-text reader: any text, with a component class that
// publishes a property of every kind and the library's own dataset classes
// registered. Reading makes the whole tree or raises EReadError and leaves
// nothing behind; a tree that was read writes a text that reads back to the
// same text.
#include <memory>

#include "FuzzSupport.h"
#include "dbtables/Query.h"
#include "dbtables/Table.h"
#include "fixtures/StreamingSample.h"
#include "rtl/Streaming.h"

using namespace Zavolant;
using namespace Zavolant::Rtl;
using namespace Zavolant::Testing;

namespace {
// The sample of every property kind, with a value of any variant type
// defined on top.
class TSample : public TSampleBase<TSample> {
    ZV_DECLARE_CLASS(TSample)
public:
    using TSampleBase::TSampleBase;
    Variant Extra;
    void DefineProperties(TFiler* Filer) override {
        TComponent::DefineProperties(Filer);
        Filer->DefineProperty(
            "Extra", [this](TReader& R) { Extra = R.ReadVariant(); }, [this](TWriter& W) { W.WriteVariant(Extra); },
            !Extra.IsNull() && !Extra.IsEmpty());
    }
};

ZV_IMPLEMENT_CLASS(TSample, TComponent)

ZV_PUBLISHED(TSample) { PublishSample(P); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterClasses({TSample::StaticClass(), TZAVOTable::StaticClass(), TZAVOQuery::StaticClass()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    std::unique_ptr<TComponent> root;
    try {
        root.reset(ReadComponentText(Fuzz::Text(Data, Size), nullptr));
    } catch (const Rtl::Exception&) {
        return 0;
    }
    ZV_FUZZ_CHECK(root != nullptr);
    const std::string text = WriteComponentText(root.get());
    std::unique_ptr<TComponent> again(ReadComponentText(text, nullptr));
    const std::string second = WriteComponentText(again.get());
    if (second != text) {
        std::fprintf(stderr, "first:\n%s\nsecond:\n%s\n", text.c_str(), second.c_str());
        ZV_FUZZ_CHECK(false);
    }
    return 0;
}
