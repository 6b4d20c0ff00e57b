/*
 * Writes component trees to form text and reads them back, comparing the text, the property
 * values, the order of Loaded calls and the exact error messages. The sample classes publish their
 * properties through registration blocks, and the fixture registers the classes by name so that
 * the reader can create them from an "object" line. Values equal to their published default are
 * left out of the text, so on reading the constructor's value stands in for them. References may
 * point forward or into other modules, and Loaded runs after the whole text is read. The Loaded
 * log and the count of live samples are shared by all tests here; they show what a failed read
 * called and whether it left objects behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/StreamingSample.h"
#include "rtl/Streaming.h"
#include "rtl/SysUtils.h"

using namespace Zavolant::Rtl;
using namespace Zavolant::Testing;

namespace {

// Filled by TSample::Loaded and emptied by the fixture before each test. A test that reads several
// texts and expects entries has to clear it for each of them.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
// Raised by the TSample constructor and lowered by its destructor, subclasses included. Tests
// compare it with a number taken beforehand, so samples that are still alive do not disturb them.
int& LiveSamples() {
    static int count = 0;
    return count;
}

// The sample of every property kind; it logs its Loaded call, counts the
// live samples, and defines an integer and a binary property of its own.
class TSample : public TSampleBase<TSample> {
    ZV_DECLARE_CLASS(TSample)
public:
    // Counting here covers samples that the reader creates by class name as well as those made
    // directly in a test.
    explicit TSample(TComponent* AOwner) : TSampleBase(AOwner) { ++LiveSamples(); }
    ~TSample() override { --LiveSamples(); }

    // Streamed through DefineProperties.
    std::int64_t Extra = 0;
    TBytes Blob;

    // The same method serves both directions: a reader calls the first function of each pair, a
    // writer the second. The last argument tells whether there is anything to write, so Extra at 0
    // and an empty Blob leave no line in the text.
    void DefineProperties(TFiler* Filer) override {
        TComponent::DefineProperties(Filer);
        Filer->DefineProperty(
            "Extra", [this](TReader& R) { Extra = R.ReadInteger(); }, [this](TWriter& W) { W.WriteInteger(Extra); },
            Extra != 0);
        Filer->DefineBinaryProperty(
            "Blob", [this](const TBytes& Data) { Blob = Data; }, [this](TBytes& Data) { Data = Blob; },
            !Blob.empty());
    }
    void Loaded() override {
        // The flag is taken before the inherited call, so the log shows the state in which Loaded
        // was entered.
        bool loading = ComponentState().Contains(csLoading);
        TComponent::Loaded();
        // The entry is added before the throw below, so a component that fails still appears in
        // the log as the last one. An unnamed component leaves two spaces, as in "Loaded  (was
        // loading)".
        Log().push_back("Loaded " + Name() + (loading ? " (was loading)" : "") +
                        (Owner() ? " owner " + Owner()->Name() : ""));
        // As a connection that cannot open fails once the form is read.
        if (Caption() == "fails when loaded") throw EConvertError("cannot finish loading");
    }
};

// A subclass inherits the registrations of its base and adds its own.
class TFancySample : public TSample {
    // Its registration block lists only what it adds or changes; the other properties come from
    // TSample.
    ZV_DECLARE_CLASS(TFancySample)
public:
    using TSample::TSample;
    const std::string& Style() const { return FStyle; }
    void SetStyle(const std::string& Value) { FStyle = Value; }
    // Narrower than the text's integers.
    std::uint16_t Port() const { return FPort; }
    // The setter takes 16 bits, so the range must be checked before it is called: 70000 converted
    // to this type would silently arrive as 4464.
    void SetPort(std::uint16_t Value) { FPort = Value; }
    std::int8_t Level() const { return FLevel; }
    void SetLevel(std::int8_t Value) { FLevel = Value; }

private:
    // These starting values must equal the defaults in the registration block. A value equal to
    // its default is not written, and the copy then has whatever the constructor gave it.
    std::string FStyle = "plain";
    std::uint16_t FPort = 0;
    std::int8_t FLevel = 0;
};

// Never registered with the class registry.
class TUnlisted : public TComponent {
    // Has class information like the others but is left out of the fixture's list, so a text
    // naming it must fail. ClassRegistry registers it for a few lines and removes it again.
    ZV_DECLARE_CLASS(TUnlisted)
public:
    using TComponent::TComponent;
};

// The second name is the parent class and has to match the C++ base, since inherited registrations
// are found through it.
ZV_IMPLEMENT_CLASS(TSample, TComponent)
ZV_IMPLEMENT_CLASS(TFancySample, TSample)
ZV_IMPLEMENT_CLASS(TUnlisted, TComponent)

ZV_PUBLISHED(TSample) { PublishSample(P); }

// Count gets a default of 3 here while the constructor still sets 10. The mismatch is intended: an
// untouched TFancySample writes "Count = 10", and one set to 3 writes nothing.
ZV_PUBLISHED(TFancySample) {
    P.Property("Port", &TFancySample::Port, &TFancySample::SetPort).Default(std::uint16_t{0});
    P.Property("Level", &TFancySample::Level, &TFancySample::SetLevel).Default(std::int8_t{0});
    P.Property("Style", &TFancySample::Style, &TFancySample::SetStyle).Default(std::string("plain"));
    // Published again with another default: takes the base's place.
    P.Property("Count", &TSample::Count, &TSample::SetCount).Default(3);
}

class Streaming : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The class registry belongs to the process, so
    // the entries stay for all tests that follow.
    static void SetUpTestSuite() {
        RegisterClasses({TSample::StaticClass(), TFancySample::StaticClass()});
    }
    void SetUp() override { Log().clear(); }
};

// Everything a sample holds, for comparing a component with its copy.
std::string Snapshot(const TSample& s) {
    // Buddy is compared by name, as the copy may point to a different object. std::to_string gives
    // a double six decimals, so the exact digits of Ratio are settled by comparing the texts
    // instead.
    std::string r = s.Name() + "|" + s.Caption() + "|" + std::to_string(s.Count()) + "|" + std::to_string(s.Big()) +
                    "|" + std::to_string(s.Ratio()) + "|" + (s.Enabled() ? "T" : "F") + "|" +
                    std::to_string(s.Kind()) + "|" + std::to_string(s.Options().Bits()) + "|" + s.Lines()->Text() +
                    "|" + s.Note() + "|" + std::to_string(s.Extra) + "|" + std::to_string(s.Blob.size()) + "|" +
                    std::to_string(s.Icon().size()) + "|" + (s.Buddy() ? s.Buddy()->Name() : "-") + "|" +
                    std::to_string(s.Tag());
    for (int i = 0; i < s.Parts()->Count(); ++i)
        r += "|part " + s.Parts()->Items(i)->Caption() + "/" + std::to_string(s.Parts()->Items(i)->Weight());
    // The sizes are already in the string; this adds the bytes, with a different separator for
    // each of the two so that they cannot be mistaken for each other.
    if (s.Blob != TBytes{} || s.Icon() != TBytes{}) {
        for (auto b : s.Blob) r += std::to_string(b) + ",";
        for (auto b : s.Icon()) r += std::to_string(b) + ";";
    }
    return r;
}

// Reads without an owner, so the returned pointer is the sole owner of the component. It is null
// if the root is not a TSample, which callers check before they use it.
std::unique_ptr<TSample> ReadBack(const std::string& Text) {
    return std::unique_ptr<TSample>(dynamic_cast<TSample*>(ReadComponentText(Text, nullptr)));
}

}  // namespace

TEST_F(Streaming, PropertiesRoundTrip) {
    struct Case {
        const char* What;
        std::function<void(TSample&)> Set;
        const char* Body;  // the property lines between header and "end"
        bool Kept = true;  // whether everything set comes back
    };
    // Each case changes little, so its body shows just the lines that change causes. The line
    // break in the caption becomes #13#10 outside the quotes, and a quote inside is doubled.
    // Binary data breaks after 32 bytes: the 40 bytes of 0x11 make one line of 64 hex digits and
    // one of 16. An empty set is written as [] because the default set is not empty.
    const Case cases[] = {
        {"all at default: nothing written", [](TSample&) {}, ""},
        {"string with quote and line break",
         [](TSample& s) { s.SetCaption("It's\r\nhere"); },
         "  Caption = 'It''s'#13#10'here'\n"},
        {"control characters only", [](TSample& s) { s.SetCaption("\t"); }, "  Caption = #9\n"},
        {"utf-8 text passes as it is", [](TSample& s) { s.SetCaption("Ünïcødé €"); },
         "  Caption = 'Ünïcødé €'\n"},
        {"integer away from its default", [](TSample& s) { s.SetCount(0); }, "  Count = 0\n"},
        {"negative 64-bit integer", [](TSample& s) { s.SetBig(-9000000000LL); }, "  Big = -9000000000\n"},
        {"float keeps every digit", [](TSample& s) { s.SetRatio(0.1); }, "  Ratio = 0.1\n"},
        {"whole float written as a float", [](TSample& s) { s.SetRatio(-2); }, "  Ratio = -2.0\n"},
        {"tiny float", [](TSample& s) { s.SetRatio(1e-300); }, "  Ratio = 1e-300\n"},
        {"boolean off its default true", [](TSample& s) { s.SetEnabled(false); }, "  Enabled = False\n"},
        {"enumeration by name", [](TSample& s) { s.SetKind(kdLarge); }, "  Kind = kdLarge\n"},
        {"set of two", [](TSample& s) { s.SetOptions({opSecond, opThird}); }, "  Options = [opSecond, opThird]\n"},
        {"empty set differs from default", [](TSample& s) { s.SetOptions({}); }, "  Options = []\n"},
        {"string list",
         [](TSample& s) {
             // The empty middle line must be written as '' and not skipped, or the copy would have
             // two lines instead of three.
             s.Lines()->Add("select *");
             s.Lines()->Add("");
             s.Lines()->Add("from 'x'");
         },
         "  Lines = (\n    'select *'\n    ''\n    'from ''x''')\n"},
        {"collection with defaults left out",
         [](TSample& s) {
             // The two items show that each leaves out its own defaults: the first has no Weight
             // line, the second no Caption line.
             s.Parts()->Add()->SetCaption("wheel");
             auto* p = s.Parts()->Add();
             p->SetWeight(7);
         },
         "  Parts = <\n    item\n      Caption = 'wheel'\n    end\n    item\n      Weight = 7\n    end>\n"},
        {"binary in hex", [](TSample& s) { s.SetIcon({0x00, 0xAB, 0xFF}); }, "  Icon = {00ABFF}\n"},
        {"long binary over lines",
         [](TSample& s) { s.SetIcon(TBytes(40, 0x11)); },
         "  Icon = {\n    1111111111111111111111111111111111111111111111111111111111111111\n    1111111111111111}\n"},
        {"stored rule allows", [](TSample& s) { s.SetNote("kept"); }, "  Note = 'kept'\n"},
        {"stored rule forbids",
         [](TSample& s) {
             // With Enabled off, Note is not stored, so the text has no line for it and the copy's
             // Note is empty. That is why this case has Kept set to false.
             s.SetNote("dropped");
             s.SetEnabled(false);
         },
         "  Enabled = False\n", false},
        {"inherited Tag of the component", [](TSample& s) { s.SetTag(5); }, "  Tag = 5\n"},
        {"defined property", [](TSample& s) { s.Extra = 42; }, "  Extra = 42\n"},
        {"defined binary property", [](TSample& s) { s.Blob = {1, 2}; }, "  Blob = {0102}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TSample original(nullptr);
        // The name goes into the header line, so it must match the "S1" in the expected text.
        original.SetName("S1");
        c.Set(original);
        std::string text = WriteComponentText(&original);
        EXPECT_EQ(text, std::string("object S1: TSample\n") + c.Body + "end\n");
        auto copy = ReadBack(text);
        ASSERT_TRUE(copy);
        // Where something was deliberately not stored, the snapshots must differ, so only the
        // dropped property is checked.
        if (c.Kept)
            EXPECT_EQ(Snapshot(*copy), Snapshot(original));
        else
            EXPECT_EQ(copy->Note(), "");
        // Reading gives back exactly what was written.
        EXPECT_EQ(WriteComponentText(copy.get()), text);
    }
}

TEST_F(Streaming, SubclassInheritsAndOverridesRegistrations) {
    TFancySample s(nullptr);
    s.SetName("F");
    EXPECT_EQ(WriteComponentText(&s), "object F: TFancySample\n  Count = 10\nend\n");  // its default is 3
    // Equals the published default, so no Count line is written. The copy then shows 10 from its
    // constructor, not 3.
    s.SetCount(3);
    s.SetStyle("bold");
    s.SetCaption("c");
    std::string text = WriteComponentText(&s);
    EXPECT_EQ(text, "object F: TFancySample\n  Caption = 'c'\n  Style = 'bold'\nend\n");
    auto copy = ReadBack(text);
    auto* fancy = dynamic_cast<TFancySample*>(copy.get());
    ASSERT_TRUE(fancy);
    EXPECT_EQ(fancy->Style(), "bold");
    EXPECT_EQ(fancy->Count(), 10);  // not written: the constructor's value stays
    // Property names are looked up without regard to case: "count" finds Count.
    ASSERT_NE(GetPropInfo(TFancySample::StaticClass(), "count"), nullptr);
    std::vector<std::string> names;
    // The list starts with what TComponent publishes and ends with what the subclass adds. Count
    // is published after Style, yet Style is last, because a property published again keeps the
    // position it had in the base.
    for (const TPropInfo* p : GetPropList(TFancySample::StaticClass())) names.push_back(p->Name);
    EXPECT_EQ(names.front(), "Tag");
    EXPECT_EQ(names.back(), "Style");
}

TEST_F(Streaming, NestedComponentsReferencesAndLoadedOrder) {
    TSample root(nullptr);
    root.SetName("Root");
    // Owned by root, which deletes it, so the test never does. B is owned by A in turn, and this
    // ownership is what the nesting in the text follows.
    auto* a = new TSample(&root);
    a->SetName("A");
    auto* b = new TSample(a);
    b->SetName("B");
    b->SetCaption("deep");
    auto* c = new TFancySample(&root);
    c->SetName("C");
    root.SetBuddy(b);  // a reference forward into the tree
    b->SetBuddy(&root);
    auto* sub = new TSample(&root);  // made by its owner: not written
    sub->SetName("Sub");
    sub->SetSubComponent(true);

    // Buddy stands before the object it names, so the reader can set it only once B has been
    // created. The plain name B is enough although B belongs to A and not directly to Root.
    std::string text = WriteComponentText(&root);
    EXPECT_EQ(text,
              "object Root: TSample\n  Buddy = B\n  object A: TSample\n    object B: TSample\n"
              "      Caption = 'deep'\n      Buddy = Root\n    end\n  end\n"
              "  object C: TFancySample\n    Count = 10\n  end\nend\n");

    // Reading with an owner: the new root has to become a component of form and be the same object
    // that the call returns.
    TComponent form(nullptr);
    form.SetName("Form");
    TComponent* read = ReadComponentText(text, &form);
    ASSERT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0), read);
    auto* rootCopy = dynamic_cast<TSample*>(read);
    ASSERT_TRUE(rootCopy);
    // FindComponent is used one level at a time, which also proves that B came back below A and
    // not directly below the root.
    auto* bCopy = dynamic_cast<TSample*>(rootCopy->FindComponent("A")->FindComponent("B"));
    ASSERT_TRUE(bCopy);
    EXPECT_EQ(rootCopy->Buddy(), bCopy);
    EXPECT_EQ(bCopy->Buddy(), rootCopy);
    // Shows that the caption was set while the component was still marked as being read, a state
    // that setters may depend on.
    EXPECT_TRUE(bCopy->CaptionSetWhileReading);
    // Loaded runs once per component read, in reading order, after the
    // whole text is read and the root is with its owner.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Loaded Root (was loading) owner Form", "Loaded A (was loading) owner Root",
                                               "Loaded B (was loading) owner A", "Loaded C (was loading) owner Root"}));
    // Root and the deepest component are both checked, since the flags must be cleared through the
    // whole tree.
    for (TComponent* x : {read, static_cast<TComponent*>(bCopy)}) {
        EXPECT_FALSE(x->ComponentState().Contains(csLoading));
        EXPECT_FALSE(x->ComponentState().Contains(csReading));
    }
}

TEST_F(Streaming, ReferenceToComponentOfOwner) {
    TComponent form(nullptr);
    auto* other = new TSample(&form);
    other->SetName("Other");
    // Other does not occur in the text. The name is not found in the tree being read, so the
    // search has to go on to the components of the owner.
    TComponent* read = ReadComponentText("object S: TSample\n  Buddy = Other\nend\n", &form);
    EXPECT_EQ(dynamic_cast<TSample*>(read)->Buddy(), other);
}

TEST_F(Streaming, NarrowIntegersKeepTheirWholeRange) {
    TFancySample s(nullptr);
    s.SetName("S");
    // The largest unsigned 16-bit and the smallest signed 8-bit number. Reading 65535 through a
    // signed 16-bit type would turn it into -1.
    s.SetPort(65535);
    s.SetLevel(-128);
    std::string text = WriteComponentText(&s);
    EXPECT_NE(text.find("Port = 65535\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Level = -128\n"), std::string::npos) << text;
    auto copy = ReadBack(text);
    auto* fancy = dynamic_cast<TFancySample*>(copy.get());
    ASSERT_TRUE(fancy);
    EXPECT_EQ(fancy->Port(), 65535);
    EXPECT_EQ(fancy->Level(), -128);
}

// A component that cannot finish loading fails the read with the line of its
// "object", its path from the root and its own message; nothing stays.
TEST_F(Streaming, ALoadedFailureNamesTheComponentAndTheForm) {
    struct Case {
        std::string Text;
        std::string Message;
        std::vector<std::string> LoadedBeforeFailure;
    };
    // In the first case the parents are Loaded before the failing B, so three entries are
    // expected. In the second the root fails first and A is never reached. In the third the
    // component has no name, so its class name takes that place in the path.
    const Case cases[] = {
        {"object Form1: TSample\n  object A: TSample\n    object B: TSample\n      Caption = 'fails when loaded'\n"
         "    end\n  end\nend\n",
         "Line 3: Error loading Form1.A.B: cannot finish loading",
         {"Loaded Form1 (was loading) owner App", "Loaded A (was loading) owner Form1",
          "Loaded B (was loading) owner A"}},
        {"object Form1: TSample\n  Caption = 'fails when loaded'\n  object A: TSample\n  end\nend\n",
         "Line 1: Error loading Form1: cannot finish loading", {"Loaded Form1 (was loading) owner App"}},
        {"object Form1: TSample\n  object TSample\n    Caption = 'fails when loaded'\n  end\nend\n",
         "Line 2: Error loading Form1.TSample: cannot finish loading",
         {"Loaded Form1 (was loading) owner App", "Loaded  (was loading) owner Form1"}},
    };
    int liveBefore = LiveSamples();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        Log().clear();
        // A new owner for each case, so that a component left by one failure cannot hide in the
        // next.
        TComponent app(nullptr);
        app.SetName("App");
        try {
            ReadComponentText(c.Text, &app);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(Log(), c.LoadedBeforeFailure);
        // The log shows the root already had App as its owner when Loaded ran, so the failed read
        // has to detach and delete it again, with everything below it.
        EXPECT_EQ(app.ComponentCount(), 0);
        EXPECT_EQ(LiveSamples(), liveBefore);
    }
}

// A reference to a component of another module (a form or data module) is
// written as the path from that module and found again when the module
// exists at reading: beside the root under the owner read into, or through
// a global lookup when both live without owner.
TEST_F(Streaming, ReferencesIntoAnotherModuleRoundTrip) {
    TComponent app(nullptr);
    app.SetName("App");
    auto* module = new TSample(&app);
    module->SetName("DataModule1");
    auto* ext = new TSample(module);
    ext->SetName("ExtSource");
    auto* panel = new TSample(module);
    panel->SetName("Panel");
    // Two levels below its module, so the reference needs a path of three names:
    // DataModule1.Panel.Deep.
    auto* deep = new TSample(panel);
    deep->SetName("Deep");

    auto* form = new TSample(&app);
    form->SetName("Form1");
    auto* a = new TSample(form);
    a->SetName("A");
    a->SetBuddy(ext);
    auto* b = new TSample(form);
    b->SetName("B");
    b->SetBuddy(deep);
    form->SetBuddy(module);  // the other module itself: its name alone

    std::string text = WriteComponentText(form);
    EXPECT_EQ(text,
              "object Form1: TSample\n  Buddy = DataModule1\n"
              "  object A: TSample\n    Buddy = DataModule1.ExtSource\n  end\n"
              "  object B: TSample\n    Buddy = DataModule1.Panel.Deep\n  end\nend\n");
    // The name Form1 must be free under app again, because reading a root whose name is taken
    // there fails.
    delete form;

    auto* read = dynamic_cast<TSample*>(ReadComponentText(text, &app));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Buddy(), module);
    EXPECT_EQ(dynamic_cast<TSample*>(read->FindComponent("A"))->Buddy(), ext);
    EXPECT_EQ(dynamic_cast<TSample*>(read->FindComponent("B"))->Buddy(), deep);
    // Writing the copy again must give the same paths, so the references resolved on reading are
    // written no differently from those set by hand.
    EXPECT_EQ(WriteComponentText(read), text);
    delete read;

    // Read where the module is unknown: the read fails on the line.
    TComponent elsewhere(nullptr);
    try {
        ReadComponentText(text, &elsewhere);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Line 2: Invalid value for property Buddy: component DataModule1 not found");
    }
    EXPECT_EQ(elsewhere.ComponentCount(), 0);
}

namespace {
// The lookup function is given a name and nothing else, so the module it may return is kept here.
// It is null except during the one read that needs it.
TComponent* GlobalModule = nullptr;
// Answers for a single module, ignoring case, and with null for any other name, which means "not
// known here".
TComponent* FindTestModule(const std::string& Name) {
    return GlobalModule && SameText(GlobalModule->Name(), Name) ? GlobalModule : nullptr;
}
}  // namespace

TEST_F(Streaming, ModulesWithoutOwnerAreFoundThroughTheGlobalLookup) {
    TSample module(nullptr);
    module.SetName("Codes");
    auto* list = new TSample(&module);
    list->SetName("List");
    std::string text;
    {
        // The form is gone at the end of this block, while module and list live on for the text to
        // refer to.
        TSample form(nullptr);
        form.SetName("Form2");
        auto* a = new TSample(&form);
        a->SetName("A");
        a->SetBuddy(list);
        text = WriteComponentText(&form);
    }
    EXPECT_EQ(text, "object Form2: TSample\n  object A: TSample\n    Buddy = Codes.List\n  end\nend\n");
    // Without an owner and without a registered lookup, nothing knows a component called Codes, so
    // the same text that is read below must fail here.
    EXPECT_THROW(ReadComponentText(text, nullptr), EReadError);

    GlobalModule = &module;
    RegisterFindGlobalComponentProc(FindTestModule);
    RegisterFindGlobalComponentProc(FindTestModule);  // twice: harmless
    std::unique_ptr<TComponent> read(ReadComponentText(text, nullptr));
    // The lookup is removed and the pointer cleared once the read is done, because module is
    // destroyed at the end of the test.
    UnregisterFindGlobalComponentProc(FindTestModule);
    GlobalModule = nullptr;
    EXPECT_EQ(dynamic_cast<TSample*>(read->FindComponent("A"))->Buddy(), list);
    EXPECT_EQ(FindGlobalComponent("Codes"), nullptr);
}

// What could not be read back is not written: a reference through an
// unnamed module.
TEST_F(Streaming, AReferenceThroughAnUnnamedModuleIsNotWritten) {
    TComponent app(nullptr);
    auto* module = new TSample(&app);  // no name
    auto* target = new TSample(module);
    target->SetName("Target");
    auto* form = new TSample(&app);
    form->SetName("Form1");
    form->SetBuddy(target);
    // The reference is dropped without an error, and the form is still written. Target has a name,
    // but the path to it would have to go through the module that has none.
    EXPECT_EQ(WriteComponentText(form), "object Form1: TSample\nend\n");
}

TEST_F(Streaming, WritesOnlyDifferencesFromAnAncestor) {
    TSample ancestor(nullptr);
    ancestor.SetName("S");
    ancestor.SetCaption("base");
    ancestor.SetCount(4);
    ancestor.Lines()->Add("x");
    TSample derived(nullptr);
    derived.SetName("S");
    derived.SetCaption("base");
    derived.SetCount(10);  // back at the class default, yet differs from the ancestor
    derived.Lines()->Add("x");
    derived.SetKind(kdMedium);
    TWriter writer;
    // With an ancestor given, its values take the place of the published defaults. Caption and
    // Lines are equal and left out, the lists being compared by content although they are two
    // objects. Count is written although 10 is the class default, since the ancestor has 4.
    writer.WriteDescendent(&derived, &ancestor);
    EXPECT_EQ(writer.Text(), "object S: TSample\n  Count = 10\n  Kind = kdMedium\nend\n");
}

TEST_F(Streaming, BadTextsRaiseNamingTheLineAndLeaveNothing) {
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "object X" + std::to_string(i) + ": TSample\n";
    for (int i = 0; i < 100; ++i) deep += "end\n";
    struct Case {
        std::string Text;
        std::string Message;
    };
    const Case cases[] = {
        {"object A: TNope\nend\n", "Line 1: Class TNope not found"},
        {"object A: TUnlisted\nend\n", "Line 1: Class TUnlisted not found"},
        {"object A: TSample\n  Colour = 5\nend\n", "Line 2: Property Colour does not exist in TSample"},
        {"object A: TSample\n  Count = 'x'\nend\n",
         "Line 2: Invalid value for property Count: an integer expected but a string found"},
        {"object A: TSample\n  Count = 1.5\nend\n",
         "Line 2: Invalid value for property Count: an integer expected but number 1.5 found"},
        {"object A: TSample\n  Count = 99999999999\nend\n",
         "Line 2: Invalid value for property Count: 99999999999 out of range"},
        {"object A: TSample\n  Count = -1\nend\n",
         "Line 2: Invalid value for property Count: Count cannot be negative"},
        // Narrower properties refuse what they cannot hold, never cut it.
        {"object A: TFancySample\n  Port = 70000\nend\n", "Line 2: Invalid value for property Port: 70000 out of range"},
        {"object A: TFancySample\n  Port = -1\nend\n", "Line 2: Invalid value for property Port: -1 out of range"},
        {"object A: TFancySample\n  Level = 128\nend\n", "Line 2: Invalid value for property Level: 128 out of range"},
        {"object A: TFancySample\n  Level = -129\nend\n",
         "Line 2: Invalid value for property Level: -129 out of range"},
        {"object A: TSample\n  Caption = 5\nend\n",
         "Line 2: Invalid value for property Caption: a string expected but number 5 found"},
        {"object A: TSample\n  Enabled = 1\nend\n",
         "Line 2: Invalid value for property Enabled: True or False expected but number 1 found"},
        {"object A: TSample\n  Kind = kdHuge\nend\n", "Line 2: Invalid value for property Kind: unknown name kdHuge"},
        {"object A: TSample\n  Options = [opFirst, opNone]\nend\n",
         "Line 2: Invalid value for property Options: unknown name opNone"},
        {"object A: TSample\n  Icon = {ABC}\nend\n", "Line 2: Binary data with an odd number of hex digits"},
        {"object A: TSample\n  Icon = {AZ}\nend\n", "Line 2: Invalid character 'Z' in binary data"},
        {"object A: TSample\n  Lines = (\n    'a'\n    7)\nend\n", "Line 4: A string expected but number 7 found"},
        {"object A: TSample\n  Parts = <\n    item\n      Size = 1\n    end>\nend\n",
         "Line 4: Property Size does not exist in TPart"},
        {"object A: TSample\n  Buddy = Nobody\nend\n",
         "Line 2: Invalid value for property Buddy: component Nobody not found"},
        {"object A: TSample\n  Caption = 'open\nend\n", "Line 2: Unterminated string"},
        {"object A: TSample\n  Caption = 'x'\n", "Line 3: Unexpected end of text"},
        {"object A: TSample\n  Caption =", "Line 2: Unexpected end of text"},
        {"object A: TSample\n  object B: TSample\n    Extra = 1\n", "Line 4: Unexpected end of text"},
        {"object A: TSample\n  Extra = 'x'\nend\n", "Line 2: An integer expected but a string found"},
        {"object A: TSample\nend\nobject B: TSample\nend\n", "Line 3: End of text expected but 'object' found"},
        {"object A: TSample\n  object B: TSample\n  end\n  object B: TSample\n  end\nend\n",
         "Line 4: A component named B already exists"},
        {"object A: TSample\n  object B: TSample\n    object C: TNope\n    end\n  end\nend\n",
         "Line 3: Class TNope not found"},
        {"object 1A: TSample\nend\n", "Line 1: A class name expected but number 1 found"},
        {"object A: TSample\n  Caption ? 'x'\nend\n", "Line 2: Invalid character '?'"},
        // A character outside ASCII is named whole; a byte that starts none by its code.
        {"object \xC3\x96rdini: TSample\nend\n", "Line 1: Invalid character '\xC3\x96'"},
        {"object A: TSample\n  \xE2\x82\xACuro = 1\nend\n", "Line 2: Invalid character '\xE2\x82\xAC'"},
        {"object \xC3: TSample\nend\n", "Line 1: Invalid character #195"},
        {"object A: TSample\n  \x01 = 1\nend\n", "Line 2: Invalid character #1"},
        {"", "Line 1: Unexpected end of text"},
        {deep, "Line 65: Nesting too deep (more than 64 levels)"},
    };
    int liveBefore = LiveSamples();
    for (const Case& c : cases) {
        // The start of the text is enough to recognise a case; the nested one would fill the
        // output with 200 lines.
        SCOPED_TRACE(c.Text.substr(0, 80));
        TComponent form(nullptr);
        // A component that was there before must survive the failure, so the expected counts below
        // are one and not zero.
        auto* keep = new TSample(&form);
        keep->SetName("Keep");
        try {
            ReadComponentText(c.Text, &form);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(form.ComponentCount(), 1);
        EXPECT_EQ(LiveSamples(), liveBefore + 1);
        // The log was emptied when the test began and not since, so this also covers the cases
        // already run.
        EXPECT_TRUE(Log().empty());  // nothing was Loaded
    }
}

TEST_F(Streaming, NameTakenAtTheOwnerLeavesOwnerAsItWas) {
    TComponent form(nullptr);
    auto* first = new TSample(&form);
    first->SetName("A");
    int live = LiveSamples();
    // The text itself is well formed; the read fails because form already has a component named A.
    // The new one must be deleted without touching the first.
    EXPECT_THROW(ReadComponentText("object A: TSample\n  Caption = 'x'\nend\n", &form), EReadError);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0), first);
    EXPECT_EQ(LiveSamples(), live);
}

TEST_F(Streaming, ClassRegistry) {
    // Class names are matched without regard to case. For an unknown name FindClass raises, while
    // GetClass returns null and leaves the decision to the caller.
    EXPECT_EQ(FindClass("tsample"), TSample::StaticClass());
    EXPECT_EQ(GetClass("TUnlisted"), nullptr);
    try {
        FindClass("TUnlisted");
        ADD_FAILURE();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Class TUnlisted not found");
    }
    RegisterClass(TSample::StaticClass());  // twice: harmless
    RegisterClass(TUnlisted::StaticClass());
    EXPECT_EQ(FindClass("TUnlisted"), TUnlisted::StaticClass());
    // Other tests expect TUnlisted to be unknown and the registry outlives this test, so the class
    // has to be taken out again.
    UnRegisterClass(TUnlisted::StaticClass());
    EXPECT_EQ(GetClass("TUnlisted"), nullptr);
}

TEST_F(Streaming, CustomPropertyReadsValueKinds) {
    // One text holds every kind in turn. Each read moves the reader on, so the calls below must
    // keep to the order of the values.
    TReader reader("Null True 12 -3000000000 2.5 'a''b' {0A} (\n'x') <\n> [a] nil Name");
    EXPECT_TRUE(reader.ReadVariant().IsNull());
    EXPECT_EQ(reader.ReadVariant(), Variant(true));
    // NextValue looks at the kind without taking the value: the 12 is still there for ReadVariant
    // on the next line.
    EXPECT_EQ(reader.NextValue(), vaInt32);
    EXPECT_EQ(reader.ReadVariant().Type(), TVarType::Integer);
    // Below -2147483648, the smallest 32-bit integer, so the kind changes to the 64-bit one.
    EXPECT_EQ(reader.NextValue(), vaInt64);
    EXPECT_EQ(reader.ReadVariant(), Variant(std::int64_t{-3000000000}));
    EXPECT_EQ(reader.ReadVariant(), Variant(2.5));
    EXPECT_EQ(reader.ReadVariant(), Variant("a'b"));
    EXPECT_EQ(reader.ReadVariant(), Variant(TBytes{0x0A}));
    // Here the kind is fetched with ReadValue, not NextValue, before ReadStrings takes the lines.
    // The collection below is read with the same pair of steps.
    EXPECT_EQ(reader.ReadValue(), vaList);
    TStringList lines;
    reader.ReadStrings(lines);
    EXPECT_EQ(lines.Text(), "x\r\n");
    EXPECT_EQ(reader.ReadValue(), vaCollection);
    TParts parts;
    // An item put in beforehand: reading replaces the content of a collection, so the empty one in
    // the text must leave none.
    parts.Add();
    reader.ReadCollection(&parts);
    EXPECT_EQ(parts.Count(), 0);
    // The set is recognised but not read, so it and the two words after it remain untouched in the
    // reader.
    EXPECT_EQ(reader.NextValue(), vaSet);
}
