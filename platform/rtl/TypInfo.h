#pragma once
// Run-time type information for streaming: the class registry (classes a
// reader may create by name), the published properties of each class, and
// the collection interface that a list of streamable items offers.
//
// A class publishes its properties in one place, next to its
// ZV_IMPLEMENT_CLASS:
//
//   ZV_PUBLISHED(TMyComponent) {
//       P.Property("Caption", &TMyComponent::Caption, &TMyComponent::SetCaption);
//       P.Property("Count", &TMyComponent::Count, &TMyComponent::SetCount).Default(10);
//       P.Enum("Kind", &TMyComponent::Kind, &TMyComponent::SetKind, KindNames).Default(kdSmall);
//       P.Property("Lines", &TMyComponent::Lines);  // a string list, filled in place
//       P.Property("Ratio", ...).Stored(&TMyComponent::IsRatioStored);
//   }
//
// The body runs once, when the class's properties are first asked for. A
// subclass inherits the properties of its bases (listed base first); one it
// publishes again under the same name takes the base's place.
//
// Stored rules, as the writer applies them: a property whose stored rule
// says no is never written; one with a default is written when its value
// differs from it; without a default, texts, floats, lists, collections,
// byte strings and references are written when not empty (or zero), and
// integers, booleans, enumerations and sets always.
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Component.h"
#include "rtl/Exceptions.h"
#include "rtl/Sets.h"
#include "rtl/Variant.h"

namespace Zavolant::Rtl {

class TReader;
class TWriter;

ZAVOLANT_EXCEPTION(EFilerError, Exception);
ZAVOLANT_EXCEPTION(EReadError, EFilerError);
ZAVOLANT_EXCEPTION(EClassNotFound, EFilerError);

// --- class registry

// Makes the classes known to readers by name (letter case ignored). Registering
// a class twice is harmless; another class of the same name raises
// EFilerError "Class %s is registered already".
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> Classes);
void UnRegisterClass(TClass AClass);
// nullptr when no class of that name is registered.
TClass GetClass(const std::string& ClassName);

// --- components on a design-time host's palette

// Registers the classes for streaming and hands them to the host's palette
// page Page through RegisterComponentsProc, which the host installs; without
// a host it raises EComponentError "Invalid component registration" and
// registers nothing.
void RegisterComponents(const std::string& Page, std::span<const TClass> ComponentClasses);
void RegisterComponents(const std::string& Page, std::initializer_list<TClass> ComponentClasses);
extern std::function<void(const std::string& Page, std::span<const TClass> ComponentClasses)> RegisterComponentsProc;
// Raises EClassNotFound "Class %s not found".
TClass FindClass(const std::string& ClassName);

// --- collections

class TCollection;

// An item of a collection: streamed with its published properties and its
// DefineProperties.
class TCollectionItem : public TPersistent {
    ZV_DECLARE_CLASS(TCollectionItem)
};

// A list of items that a reader fills and a writer writes as "<item ... end>".
class TCollection : public TPersistent {
    ZV_DECLARE_CLASS(TCollection)
public:
    virtual int Count() const = 0;
    virtual TCollectionItem* GetItem(int Index) const = 0;
    // Appends a new default item and returns it.
    virtual TCollectionItem* AddItem() = 0;
    virtual void Clear() = 0;
};

// --- published properties

enum TTypeKind {
    tkInteger,      // 32-bit signed; Variant Integer
    tkInt64,        // Variant Int64
    tkFloat,        // Variant Double
    tkString,       // Variant String
    tkBoolean,      // Variant Boolean
    tkEnumeration,  // ordinal as Variant Integer; EnumNames name the ordinals
    tkSet,          // bits as Variant Int64; EnumNames name the members
    tkBytes,        // Variant Bytes, streamed as hex
    tkStrings,      // a TStrings filled in place (GetObject)
    tkCollection,   // a TCollection filled in place (GetObject)
    tkComponent     // a reference to another component, streamed by name
};

struct TPropInfo {
    std::string Name;
    TTypeKind Kind = tkInteger;
    std::shared_ptr<const std::vector<std::string>> EnumNames;
    // Scalars: read and write the value as a Variant of the kind's type.
    std::function<Variant(const TObject*)> Get;
    std::function<void(TObject*, const Variant&)> Set;
    // Strings and collections: the object filled in place. Components: the
    // referenced component (GetObject) and the setter (SetComponent), which
    // raises EConvertError for a component of the wrong class.
    std::function<TObject*(const TObject*)> GetObject;
    std::function<void(TObject*, TComponent*)> SetComponent;
    TClass ComponentClass = nullptr;
    std::optional<Variant> Default;
    bool NoDefault = false;  // written always, even when empty
    std::function<bool(const TObject*)> Stored;

    bool IsStored(const TObject* Instance) const { return !Stored || Stored(Instance); }
    // The stored rule and the default (see the top of this header).
    bool IsDefault(const TObject* Instance) const;
    std::string EnumName(int Ordinal) const;
    int EnumValue(const std::string& Name) const;  // -1 when unknown (letter case ignored)
};

// The published properties of a class and its bases, base first.
std::vector<const TPropInfo*> GetPropList(TClass AClass);
// nullptr when the class has no such property (letter case ignored).
const TPropInfo* GetPropInfo(TClass AClass, const std::string& PropName);

namespace ZAVOLANT_HIDDEN Detail {

template <class V>
struct IsTSet : std::false_type {};
template <class E>
struct IsTSet<TSet<E>> : std::true_type {
    using Enum = E;
};

template <class V>
Variant ToVariant(const V& v) {
    if constexpr (std::is_enum_v<V>)
        return Variant(static_cast<std::int32_t>(v));
    else if constexpr (IsTSet<V>::value)
        return Variant(static_cast<std::int64_t>(v.Bits()));
    else if constexpr (std::is_same_v<V, bool>)
        return Variant(v);
    else if constexpr (std::is_integral_v<V> && sizeof(V) <= 4)
        return Variant(static_cast<std::int32_t>(v));
    else if constexpr (std::is_integral_v<V>)
        return Variant(static_cast<std::int64_t>(v));
    else if constexpr (std::is_floating_point_v<V>)
        return Variant(static_cast<double>(v));
    else
        return Variant(v);
}

template <class V>
V FromVariant(const Variant& v) {
    if constexpr (std::is_enum_v<V>)
        return static_cast<V>(v.AsInteger());
    else if constexpr (IsTSet<V>::value) {
        V result;
        auto bits = static_cast<std::uint64_t>(v.AsInt64());
        for (unsigned i = 0; i < 64; ++i)
            if (bits & (std::uint64_t{1} << i)) result.Include(static_cast<typename IsTSet<V>::Enum>(i));
        return result;
    } else if constexpr (std::is_same_v<V, bool>)
        return v.AsBoolean();
    else if constexpr (std::is_integral_v<V>) {
        // A value the property cannot hold is refused, never cut to fit.
        const std::int64_t wide = v.AsInt64();
        if (!std::in_range<V>(wide)) throw EConvertError(std::to_string(wide) + " out of range");
        return static_cast<V>(wide);
    } else if constexpr (std::is_floating_point_v<V>)
        return static_cast<V>(v.AsDouble());
    else if constexpr (std::is_same_v<V, std::string>)
        return v.AsString();
    else
        return v.AsBytes();
}

// Called from the registrations in every program and library.
ZAVOLANT_EXPORT void AddPublished(TClass AClass, std::function<std::vector<TPropInfo>()> Make);

}  // namespace Detail

// The fluent end of one registration: default and stored rule.
template <class T, class V>
class TPropBuilder {
public:
    explicit TPropBuilder(TPropInfo& Info) : FInfo(Info) {}
    TPropBuilder& Default(const V& Value) {
        FInfo.Default = Detail::ToVariant<V>(Value);
        return *this;
    }
    // Written whatever its value.
    TPropBuilder& NoDefault() {
        FInfo.NoDefault = true;
        return *this;
    }
    // Pred(const T&) -> bool, or a const member function returning bool.
    template <class F>
    TPropBuilder& Stored(F Pred) {
        FInfo.Stored = [Pred](const TObject* o) { return std::invoke(Pred, *static_cast<const T*>(o)); };
        return *this;
    }

private:
    TPropInfo& FInfo;
};

// What the body of ZV_PUBLISHED receives.
template <class T>
class TPublished {
public:
    // Scalars (bool, integers, floating point, std::string, TBytes), string
    // lists (getter only: a TStrings*), collections (getter only: a pointer
    // to a TCollection) and component references (getter and setter of a
    // pointer to a component class).
    template <class G, class... S>
    auto Property(const char* Name, G Get, S... Set) {
        using R = std::invoke_result_t<G, const T&>;
        using V = std::remove_cvref_t<R>;
        TPropInfo& info = NewProp(Name);
        if constexpr (std::is_pointer_v<V>) {
            using C = std::remove_cv_t<std::remove_pointer_t<V>>;
            info.GetObject = [Get](const TObject* o) -> TObject* {
                return const_cast<C*>(std::invoke(Get, *static_cast<const T*>(o)));
            };
            if constexpr (std::is_base_of_v<TStrings, C>) {
                info.Kind = tkStrings;
            } else if constexpr (std::is_base_of_v<TCollection, C>) {
                info.Kind = tkCollection;
            } else {
                static_assert(std::is_base_of_v<TComponent, C>, "a pointer property must be a list or a component");
                static_assert(sizeof...(S) == 1, "a component reference needs a setter");
                info.Kind = tkComponent;
                info.ComponentClass = C::StaticClass();
                auto set = std::get<0>(std::tuple<S...>(Set...));
                info.SetComponent = [set](TObject* o, TComponent* c) {
                    C* typed = nullptr;
                    if (c) {
                        typed = dynamic_cast<C*>(c);
                        if (!typed)
                            throw EConvertError(c->Name() + " is not a " + C::StaticClass()->Name);
                    }
                    std::invoke(set, *static_cast<T*>(o), typed);
                };
            }
            return TPropBuilder<T, V>(info);
        } else {
            static_assert(sizeof...(S) == 1, "a scalar property needs a setter");
            static_assert(!std::is_enum_v<V> && !Detail::IsTSet<V>::value, "use Enum or Set for these");
            if constexpr (std::is_same_v<V, bool>)
                info.Kind = tkBoolean;
            else if constexpr (std::is_integral_v<V> && sizeof(V) <= 4)
                info.Kind = tkInteger;
            else if constexpr (std::is_integral_v<V>)
                info.Kind = tkInt64;
            else if constexpr (std::is_floating_point_v<V>)
                info.Kind = tkFloat;
            else if constexpr (std::is_same_v<V, std::string>)
                info.Kind = tkString;
            else {
                static_assert(std::is_same_v<V, TBytes>, "unsupported property type");
                info.Kind = tkBytes;
            }
            Accessors<V>(info, Get, std::get<0>(std::tuple<S...>(Set...)));
            return TPropBuilder<T, V>(info);
        }
    }

    // An enumeration; Names gives the name of each ordinal from 0.
    template <class G, class S>
    auto Enum(const char* Name, G Get, S Set, std::vector<std::string> Names) {
        using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        static_assert(std::is_enum_v<V>);
        TPropInfo& info = NewProp(Name);
        info.Kind = tkEnumeration;
        info.EnumNames = std::make_shared<const std::vector<std::string>>(std::move(Names));
        Accessors<V>(info, Get, Set);
        return TPropBuilder<T, V>(info);
    }

    // A set over an enumeration; Names gives the name of each member's ordinal.
    template <class G, class S>
    auto Set(const char* Name, G Get, S SetFn, std::vector<std::string> Names) {
        using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        static_assert(Detail::IsTSet<V>::value);
        TPropInfo& info = NewProp(Name);
        info.Kind = tkSet;
        info.EnumNames = std::make_shared<const std::vector<std::string>>(std::move(Names));
        Accessors<V>(info, Get, SetFn);
        return TPropBuilder<T, V>(info);
    }

    std::vector<TPropInfo>& Props() { return FProps; }

private:
    TPropInfo& NewProp(const char* Name) {
        // References stay valid: the builder is used before the next property.
        FProps.emplace_back();
        FProps.back().Name = Name;
        return FProps.back();
    }
    template <class V, class G, class S>
    static void Accessors(TPropInfo& info, G Get, S Set) {
        info.Get = [Get](const TObject* o) { return Detail::ToVariant<V>(std::invoke(Get, *static_cast<const T*>(o))); };
        info.Set = [Set](TObject* o, const Variant& v) {
            std::invoke(Set, *static_cast<T*>(o), Detail::FromVariant<V>(v));
        };
    }

    std::vector<TPropInfo> FProps;
};

namespace ZAVOLANT_HIDDEN Detail {
template <class T>
struct TPublishedRegistrar {
    explicit TPublishedRegistrar(void (*Body)(TPublished<T>&)) {
        AddPublished(T::StaticClass(), [Body] {
            TPublished<T> p;
            Body(p);
            return std::move(p.Props());
        });
    }
};
}  // namespace Detail

}  // namespace Zavolant::Rtl

// In one .cpp, at namespace scope of the class: publishes its properties.
// The body sees the builder as P.
#define ZV_PUBLISHED(Class)                                                                          \
    static void ZvPublish_##Class(::Zavolant::Rtl::TPublished<Class>& P);                            \
    static const ::Zavolant::Rtl::Detail::TPublishedRegistrar<Class> zvPublishedRegistrar_##Class(    \
        &ZvPublish_##Class);                                                                         \
    static void ZvPublish_##Class([[maybe_unused]] ::Zavolant::Rtl::TPublished<Class>& P)
