// The component form-text reader: any text, with a component class that
// publishes a property of every kind and the library's own dataset classes
// registered. Reading makes the whole tree or raises EReadError and leaves
// nothing behind; a tree that was read writes a text that reads back to the
// same text.
#include <memory>

#include "FuzzSupport.h"
#include "dbtables/Query.h"
#include "dbtables/Table.h"
#include "rtl/Streaming.h"

using namespace Zavolant;
using namespace Zavolant::Rtl;

namespace {
enum TKind { kdSmall, kdMedium, kdLarge };
enum TOption { opFirst, opSecond, opThird };
using TOptions = TSet<TOption>;

class TPart : public TCollectionItem {
    ZV_DECLARE_CLASS(TPart)
public:
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    int Weight() const { return FWeight; }
    void SetWeight(int Value) { FWeight = Value; }

private:
    std::string FCaption;
    int FWeight = 1;
};

class TParts : public TCollection {
    ZV_DECLARE_CLASS(TParts)
public:
    int Count() const override { return static_cast<int>(FItems.size()); }
    TCollectionItem* GetItem(int Index) const override { return FItems.at(static_cast<size_t>(Index)).get(); }
    TCollectionItem* AddItem() override { return FItems.emplace_back(std::make_unique<TPart>()).get(); }
    void Clear() override { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TPart>> FItems;
};

class TSample : public TComponent {
    ZV_DECLARE_CLASS(TSample)
public:
    using TComponent::TComponent;
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    int Count() const { return FCount; }
    void SetCount(int Value) {
        if (Value < 0) throw EConvertError("Count cannot be negative");
        FCount = Value;
    }
    std::int64_t Big() const { return FBig; }
    void SetBig(std::int64_t Value) { FBig = Value; }
    double Ratio() const { return FRatio; }
    void SetRatio(double Value) { FRatio = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TKind Kind() const { return FKind; }
    void SetKind(TKind Value) { FKind = Value; }
    TOptions Options() const { return FOptions; }
    void SetOptions(TOptions Value) { FOptions = Value; }
    TStringList* Lines() const { return &FLines; }
    TParts* Parts() const { return &FParts; }
    const TBytes& Icon() const { return FIcon; }
    void SetIcon(const TBytes& Value) { FIcon = Value; }
    TSample* Buddy() const { return FBuddy; }
    void SetBuddy(TSample* Value) {
        FBuddy = Value;
        if (Value) Value->FreeNotification(this);
    }
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
    }
    Variant Extra;
    void DefineProperties(TFiler* Filer) override {
        TComponent::DefineProperties(Filer);
        Filer->DefineProperty(
            "Extra", [this](TReader& R) { Extra = R.ReadVariant(); }, [this](TWriter& W) { W.WriteVariant(Extra); },
            !Extra.IsNull() && !Extra.IsEmpty());
    }

private:
    std::string FCaption;
    int FCount = 10;
    std::int64_t FBig = 0;
    double FRatio = 0;
    bool FEnabled = true;
    TKind FKind = kdSmall;
    TOptions FOptions{opFirst};
    mutable TStringList FLines;
    mutable TParts FParts;
    TBytes FIcon;
    TSample* FBuddy = nullptr;
};

ZV_IMPLEMENT_CLASS(TPart, TCollectionItem)
ZV_IMPLEMENT_CLASS(TParts, TCollection)
ZV_IMPLEMENT_CLASS(TSample, TComponent)

ZV_PUBLISHED(TPart) {
    P.Property("Caption", &TPart::Caption, &TPart::SetCaption);
    P.Property("Weight", &TPart::Weight, &TPart::SetWeight).Default(1);
}

ZV_PUBLISHED(TSample) {
    P.Property("Caption", &TSample::Caption, &TSample::SetCaption);
    P.Property("Count", &TSample::Count, &TSample::SetCount).Default(10);
    P.Property("Big", &TSample::Big, &TSample::SetBig).Default(std::int64_t{0});
    P.Property("Ratio", &TSample::Ratio, &TSample::SetRatio);
    P.Property("Enabled", &TSample::Enabled, &TSample::SetEnabled).Default(true);
    P.Enum("Kind", &TSample::Kind, &TSample::SetKind, {"kdSmall", "kdMedium", "kdLarge"}).Default(kdSmall);
    P.Set("Options", &TSample::Options, &TSample::SetOptions, {"opFirst", "opSecond", "opThird"})
        .Default(TOptions{opFirst});
    P.Property("Lines", &TSample::Lines);
    P.Property("Parts", &TSample::Parts);
    P.Property("Icon", &TSample::Icon, &TSample::SetIcon);
    P.Property("Buddy", &TSample::Buddy, &TSample::SetBuddy);
}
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
