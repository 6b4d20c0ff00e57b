/*
 * Answers, for streaming, which class a name stands for and which properties a class publishes.
 * Classes sit in a list that is searched by name. Property tables arrive as maker functions from
 * the registrars and are built at the first query. GetPropList merges them along the Parent chain,
 * and GetPropInfo searches its result; both hand out pointers into the stored tables, not copies.
 */
#include "rtl/TypInfo.h"

#include <map>

#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

ZV_IMPLEMENT_CLASS(TCollectionItem, TPersistent)
ZV_IMPLEMENT_CLASS(TCollection, TPersistent)

// --- class registry

namespace {
// A function-local static is built at its first call, so registering works from static
// initializers whatever order they run in.
std::vector<TClass>& Registered() {
    static std::vector<TClass> classes;
    return classes;
}
}  // namespace

void RegisterClass(TClass AClass) {
    if (!AClass) return;
    // The lookup ignores letter case, so two classes named TFoo and tfoo clash; the same class
    // again returns quietly.
    TClass known = GetClass(AClass->Name);
    if (known == AClass) return;
    if (known) throw EFilerError(Format("Class %s is registered already", {std::string(AClass->Name)}));
    Registered().push_back(AClass);
}

void RegisterClasses(std::initializer_list<TClass> Classes) {
    for (TClass c : Classes) RegisterClass(c);
}

void UnRegisterClass(TClass AClass) {
    auto& list = Registered();
    std::erase(list, AClass);
}

TClass GetClass(const std::string& ClassName) {
    for (TClass c : Registered())
        if (SameText(c->Name, ClassName)) return c;
    return nullptr;
}

std::function<void(const std::string& Page, std::span<const TClass> ComponentClasses)> RegisterComponentsProc;

void RegisterComponents(const std::string& Page, std::span<const TClass> ComponentClasses) {
    // This test has to precede the loop, or a failed call would leave classes registered.
    if (!RegisterComponentsProc) throw EComponentError("Invalid component registration");
    for (TClass c : ComponentClasses) RegisterClass(c);
    RegisterComponentsProc(Page, ComponentClasses);
}

void RegisterComponents(const std::string& Page, std::initializer_list<TClass> ComponentClasses) {
    // The span only views the list's temporary array, so a host that keeps the classes after
    // RegisterComponentsProc returns must copy them.
    RegisterComponents(Page, std::span<const TClass>(ComponentClasses.begin(), ComponentClasses.size()));
}

TClass FindClass(const std::string& ClassName) {
    TClass c = GetClass(ClassName);
    if (!c) throw EClassNotFound(Format("Class %s not found", {ClassName}));
    return c;
}

// --- published properties

namespace {
// Made is an optional so that an empty property list still counts as built and Make is not run
// again.
struct ClassProps {
    std::function<std::vector<TPropInfo>()> Make;
    std::optional<std::vector<TPropInfo>> Made;
};
std::map<TClass, ClassProps>& Published() {
    static std::map<TClass, ClassProps> map;
    return map;
}
// The result points into a map node, so it survives the adding of other classes; AddPublished for
// the same class replaces the entry and ends its life.
const std::vector<TPropInfo>* OwnProps(TClass AClass) {
    auto& map = Published();
    auto it = map.find(AClass);
    if (it == map.end()) return nullptr;
    if (!it->second.Made) it->second.Made = it->second.Make();
    return &*it->second.Made;
}
}  // namespace

namespace ZAVOLANT_HIDDEN Detail {
void AddPublished(TClass AClass, std::function<std::vector<TPropInfo>()> Make) {
    Published()[AClass] = ClassProps{std::move(Make), std::nullopt};
}
}  // namespace Detail

std::vector<const TPropInfo*> GetPropList(TClass AClass) {
    std::vector<TClass> chain;
    for (TClass c = AClass; c; c = c->Parent) chain.push_back(c);
    std::vector<const TPropInfo*> list;
    // Goes from the root class down. If a base publishes A and B and the subclass publishes A and
    // C, the list is the subclass's A, then B, then C.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto* own = OwnProps(*it);
        if (!own) continue;
        for (const TPropInfo& p : *own) {
            auto same = std::find_if(list.begin(), list.end(), [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
            if (same != list.end())
                *same = &p;
            else
                list.push_back(&p);
        }
    }
    return list;
}

const TPropInfo* GetPropInfo(TClass AClass, const std::string& PropName) {
    for (const TPropInfo* p : GetPropList(AClass))
        if (SameText(p->Name, PropName)) return p;
    return nullptr;
}

// True means the writer can leave the property out, which is why a stored rule that says no also
// gives true.
bool TPropInfo::IsDefault(const TObject* Instance) const {
    if (!IsStored(Instance)) return true;
    switch (Kind) {
        case tkStrings: {
            auto* s = static_cast<const TStrings*>(GetObject(Instance));
            // A missing object counts as default even under NoDefault, since there is nothing to
            // write.
            return !s || (!NoDefault && s->Count() == 0);
        }
        case tkCollection: {
            auto* c = static_cast<const TCollection*>(GetObject(Instance));
            return !c || (!NoDefault && c->Count() == 0);
        }
        case tkComponent: return GetObject(Instance) == nullptr;
        default: break;
    }
    // NoDefault is tested before Default and wins when both are set.
    if (NoDefault) return false;
    Variant v = Get(Instance);
    if (Default) return v == *Default;
    switch (Kind) {
        case tkString: return v.AsString().empty();
        case tkFloat: return v.AsDouble() == 0.0;
        case tkBytes: return v.AsBytes().empty();
        default: return false;
    }
}

// An ordinal without a name comes back as digits: with two names, 2 gives "2". EnumValue does not
// read such digits back.
std::string TPropInfo::EnumName(int Ordinal) const {
    if (EnumNames && Ordinal >= 0 && Ordinal < static_cast<int>(EnumNames->size()))
        return (*EnumNames)[static_cast<size_t>(Ordinal)];
    return std::to_string(Ordinal);
}

int TPropInfo::EnumValue(const std::string& Name) const {
    if (!EnumNames) return -1;
    for (size_t i = 0; i < EnumNames->size(); ++i)
        if (SameText((*EnumNames)[i], Name)) return static_cast<int>(i);
    return -1;
}

ZV_PUBLISHED(TComponent) {
    // An integer without a default would be written every time; this one leaves out a Tag of 0.
    P.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

}  // namespace Zavolant::Rtl
