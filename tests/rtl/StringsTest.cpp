/*
 * GoogleTest cases that pin down the observable behaviour of a string list, a pointer list, an
 * owning object list and several functions that split and join separated text. Most string list
 * tests build a small list, change it, and compare its contents as a vector, so that order and
 * count are checked together. Many tests walk a table of inputs and expected results, and a
 * mismatch there does not stop the remaining rows. Within a test, steps often build on the list
 * left by earlier ones, so moving a line can change the expected values below it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"

using namespace Zavolant::Rtl;

namespace {

using Lines = std::vector<std::string>;

Lines Of(const TStrings& S) { return S.ToVector(); }

// Fills the list through Add, in the order given. The returned pointer owns the list, so a
// temporary such as Make(...)->Text() stays alive until the end of the full expression.
std::unique_ptr<TStringList> Make(const Lines& L) {
    auto s = std::make_unique<TStringList>();
    for (auto& x : L) s->Add(x);
    return s;
}

// Reports its destruction by raising a counter that belongs to the test. It holds a reference, so
// the counter must outlive the object; the tests declare it outside the block whose end destroys
// the list.
class Tracked : public TObject {
public:
    explicit Tracked(int& Deaths) : FDeaths(Deaths) {}
    ~Tracked() override { ++FDeaths; }

private:
    int& FDeaths;
};

}  // namespace

TEST(StringList, AddInsertDeleteWithObjects) {
    TStringList s;
    // These objects live on the stack, so the list must not free them. It is never told to own its
    // objects here.
    TObject a, b;
    EXPECT_EQ(s.Add("one"), 0);
    EXPECT_EQ(s.AddObject("two", &a), 1);
    s.Insert(0, "zero");
    // The insert at 0 has pushed "two" from index 1 to index 2, and &a went with it. That is why
    // &a is found at 2 below.
    s.PutObject(0, &b);
    EXPECT_EQ(Of(s), (Lines{"zero", "one", "two"}));
    EXPECT_EQ(s.Objects(0), &b);
    EXPECT_EQ(s.Objects(2), &a);
    EXPECT_EQ(s.IndexOfObject(&a), 2);
    s.Put(1, "uno");
    s.Delete(0);
    EXPECT_EQ(Of(s), (Lines{"uno", "two"}));
    s.Exchange(0, 1);
    EXPECT_EQ(Of(s), (Lines{"two", "uno"}));
    EXPECT_EQ(s.Objects(0), &a);
    s.Move(0, 1);
    EXPECT_EQ(Of(s), (Lines{"uno", "two"}));
    EXPECT_EQ(s.Objects(1), &a);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
}

TEST(StringList, IndexOutOfBoundsRaisesListError) {
    TStringList s{"a", "b"};
    struct Case {
        const char* What;
        std::function<void()> Call;
        const char* Message;
    };
    // With two lines, 0 and 1 are valid indexes for reading and deleting. Insert also accepts 2,
    // the position just after the last line, so its first bad index is 3. Exchange names the index
    // that failed, not the valid one beside it.
    std::vector<Case> cases = {
        {"read past end", [&] { s.Strings(2); }, "List index out of bounds (2)"},
        {"negative read", [&] { s.Strings(-1); }, "List index out of bounds (-1)"},
        {"object", [&] { s.Objects(5); }, "List index out of bounds (5)"},
        {"delete", [&] { s.Delete(2); }, "List index out of bounds (2)"},
        {"insert beyond end", [&] { s.Insert(3, "x"); }, "List index out of bounds (3)"},
        {"put", [&] { s.Put(9, "x"); }, "List index out of bounds (9)"},
        {"exchange", [&] { s.Exchange(0, 2); }, "List index out of bounds (2)"},
    };
    for (auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.What;
        }
    }
    // The cases share one list, so this also shows that none of the failed calls changed it.
    EXPECT_EQ(Of(s), (Lines{"a", "b"}));
    s.Insert(2, "c");  // inserting at the end is allowed
    EXPECT_EQ(s.Count(), 3);
}

TEST(StringList, NamesAndValues) {
    TStringList s{"Server=db1", "User_Name = bob", "plain", "Empty=", "Path=a=b", "server=second"};
    EXPECT_EQ(s.Names(0), "Server");
    // The name is the text before the separator, untrimmed, so the blank in front of "=" belongs
    // to it. Only the first separator splits: "a=b" is the whole value of Path.
    EXPECT_EQ(s.Names(1), "User_Name ");
    EXPECT_EQ(s.Names(2), "");
    EXPECT_EQ(s.ValueFromIndex(2), "");
    EXPECT_EQ(s.ValueFromIndex(4), "a=b");
    struct Case {
        const char* Name;
        const char* Value;
    };
    for (auto c : {Case{"server", "db1"}, Case{"SERVER", "db1"}, Case{"Empty", ""}, Case{"Path", "a=b"},
                   Case{"plain", ""}, Case{"missing", ""}}) {
        EXPECT_EQ(s.Values(c.Name), c.Value) << c.Name;
    }
    // Values returns "" for an empty value, a line without separator and a missing name alike.
    // IndexOfName tells them apart: 3 for "Empty=", but -1 for "plain".
    EXPECT_EQ(s.IndexOfName("EMPTY"), 3);
    EXPECT_EQ(s.IndexOfName("plain"), -1);

    s.SetValues("SERVER", "db2");  // replaced in place, with the new spelling
    EXPECT_EQ(s.Strings(0), "SERVER=db2");
    s.SetValues("New", "x");  // appended
    EXPECT_EQ(s.Strings(s.Count() - 1), "New=x");
    int before = s.Count();
    s.SetValues("Path", "");  // an empty value removes the line
    EXPECT_EQ(s.Count(), before - 1);
    EXPECT_EQ(s.IndexOfName("Path"), -1);
    s.SetValues("absent", "");  // nothing to remove
    EXPECT_EQ(s.Count(), before - 1);

    s.SetCaseSensitive(true);
    EXPECT_EQ(s.Values("server"), "second");
    s.SetNameValueSeparator(':');
    s.Clear();
    s.Add("a:1");
    EXPECT_EQ(s.Values("a"), "1");
}

TEST(StringList, TextSplitsAtEveryLineBreak) {
    struct Case {
        std::string In;
        Lines Out;
    };
    // CR LF is one break, while CR or LF alone is also one. LF CR is therefore two breaks, with an
    // empty line between them. A break at the end closes the last line and does not start another,
    // so "\r\n" gives one empty line.
    std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (auto& c : cases) {
        TStringList s;
        s.SetText(c.In);
        EXPECT_EQ(Of(s), c.Out) << c.In;
    }
    EXPECT_EQ(Make({"a", "", "b"})->Text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(TStringList().Text(), "");
}

TEST(StringList, CommaTextWrite) {
    struct Case {
        Lines In;
        std::string Out;
    };
    // A blank, tab, comma or quote makes an item quoted, and inner quotes are doubled. A lone
    // empty line is written as two quotes, because bare it would look like an empty list; between
    // other items it can stay bare.
    std::vector<Case> cases = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"a", "", "b"}, "a,,b"},
        {{"first name", "x"}, "\"first name\",x"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"ümlaut"}, "ümlaut"},
    };
    for (auto& c : cases) EXPECT_EQ(Make(c.In)->CommaText(), c.Out);
}

TEST(StringList, CommaTextRead) {
    struct Case {
        std::string In;
        Lines Out;
    };
    // A run of blanks separates once, and blanks around a comma add no items, but two commas
    // enclose an empty item and a trailing comma adds one. A closing quote ends its item even when
    // text follows directly, so "ab"cd gives two.
    std::vector<Case> cases = {
        {"", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"a b  c", {"a", "b", "c"}},  // blanks separate too
        {"  a , b ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"first name\",x", {"first name", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"\"open", {"open"}},  // an unclosed quote takes the rest
        {"\"ab\"cd", {"ab", "cd"}},
        {"FIRST NAME", {"FIRST", "NAME"}},
    };
    for (auto& c : cases) {
        TStringList s;
        s.SetCommaText(c.In);
        EXPECT_EQ(Of(s), c.Out) << c.In;
    }
    // Round trip of the padded field list of an index definition.
    TStringList s;
    s.SetCommaText("A,,C");
    // This relies on the empty middle item having been kept when reading. If it were dropped,
    // index 1 would be "C" and the put would overwrite it.
    s.Put(1, "B");
    EXPECT_EQ(s.CommaText(), "A,B,C");
}

TEST(StringList, DelimitedTextWithOwnDelimiters) {
    TStringList s;
    s.SetDelimiter(';');
    s.SetQuoteChar('\'');
    // Without strict mode a blank still separates although the delimiter is ";", so "a b" becomes
    // two lines.
    s.SetDelimitedText("a b;'c;d';e");
    EXPECT_EQ(Of(s), (Lines{"a", "b", "c;d", "e"}));
    // In strict mode only the delimiter separates. Blanks stay part of the lines and no longer
    // cause quoting on output, but a line that holds the delimiter is still quoted.
    s.SetStrictDelimiter(true);
    s.SetDelimitedText(" a b ;c");
    EXPECT_EQ(Of(s), (Lines{" a b ", "c"}));
    EXPECT_EQ(s.DelimitedText(), " a b ;c");
    s.Clear();
    s.Add("x;y");
    EXPECT_EQ(s.DelimitedText(), "'x;y'");
}

TEST(StringList, SortedFindAndDuplicates) {
    TStringList s{"pear", "Apple", "fig"};
    s.SetSorted(true);
    EXPECT_EQ(Of(s), (Lines{"Apple", "fig", "pear"}));
    int index = -1;
    EXPECT_TRUE(s.Find("APPLE", index));
    EXPECT_EQ(index, 0);
    // A miss still sets the index: "grape" sorts after "fig" at 1 and before "pear", hence 2.
    EXPECT_FALSE(s.Find("grape", index));
    EXPECT_EQ(index, 2);  // where it would go
    EXPECT_EQ(s.Add("banana"), 1);
    EXPECT_EQ(s.IndexOf("PEAR"), 3);

    struct Case {
        TDuplicates Policy;
        int Count;
        bool Raises;
    };
    // "B" equals the "b" already among the four lines. Ignoring it leaves four, accepting it makes
    // five, and the error leaves four.
    for (auto c : {Case{dupIgnore, 4, false}, Case{dupAccept, 5, false}, Case{dupError, 4, true}}) {
        TStringList d{"a", "b", "c"};
        d.SetCaseSensitive(false);
        d.SetDuplicates(c.Policy);
        d.SetSorted(true);
        d.Add("d");
        if (c.Raises) {
            try {
                d.Add("B");
                ADD_FAILURE() << "no error";
            } catch (const EStringListError& e) {
                EXPECT_EQ(e.Message(), "String list does not allow duplicates");
            }
        } else {
            // Both policies return 1, for different reasons: dupIgnore gives the index of the
            // existing "b", while dupAccept gives the place where the new line went in.
            EXPECT_EQ(d.Add("B"), 1);
        }
        EXPECT_EQ(d.Count(), c.Count);
    }

    // Index 0 is valid, yet both calls raise: a sorted list chooses positions itself, and placing
    // text by hand could break the order that Find depends on.
    EXPECT_THROW(s.Insert(0, "x"), EStringListError);
    EXPECT_THROW(s.Put(0, "x"), EStringListError);
}

TEST(StringList, CaseSensitivity) {
    TStringList s{"b", "B", "a"};
    EXPECT_EQ(s.IndexOf("B"), 0);  // case-insensitive by default
    s.SetCaseSensitive(true);
    EXPECT_EQ(s.IndexOf("B"), 1);
    s.SetSorted(true);
    EXPECT_EQ(Of(s), (Lines{"B", "a", "b"}));
    s.SetCaseSensitive(false);  // re-sorts; equal lines keep their order
    // "B" precedes "b" because the case-sensitive sort just before left them so, not because of
    // the order in which they were first added.
    EXPECT_EQ(Of(s), (Lines{"a", "B", "b"}));
}

// The connection list of a session: case-insensitive, duplicates an error,
// sorted; objects follow their lines.
TEST(StringList, SortedListKeepsObjectsWithLines) {
    TStringList s;
    s.SetCaseSensitive(false);
    s.SetDuplicates(dupError);
    s.SetSorted(true);
    TObject x, y;
    s.AddObject("zeta", &x);
    s.AddObject("Alpha", &y);
    int i;
    // ASSERT ends the test on a miss, since the lines below use i as an index. "Alpha" was added
    // second but sorts first, so its object must have moved with it.
    ASSERT_TRUE(s.Find("ALPHA", i));
    EXPECT_EQ(s.Objects(i), &y);
    s.Delete(i);
    EXPECT_EQ(s.Objects(0), &x);
    EXPECT_THROW(s.AddObject("ZETA", &y), EStringListError);
}

TEST(StringList, ChangeEventsFollowUpdateBlocks) {
    TStringList s;
    std::vector<std::string> log;
    s.OnChanging = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &s);
        log.push_back("changing");
    };
    s.OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &s);
        log.push_back("change");
    };
    s.Add("a");
    EXPECT_EQ(log, (Lines{"changing", "change"}));

    log.clear();
    s.BeginUpdate();
    s.Add("b");
    s.BeginUpdate();
    s.Add("c");
    s.EndUpdate();
    s.Delete(0);
    // Inside a block the first event comes at once and the second waits for the outermost
    // EndUpdate; the inner EndUpdate reports nothing.
    EXPECT_EQ(log, (Lines{"changing"}));
    s.EndUpdate();
    EXPECT_EQ(log, (Lines{"changing", "change"}));

    log.clear();
    s.BeginUpdate();
    s.EndUpdate();
    TStringList().Clear();
    // One pair of events is expected for this whole group. The list still holds "b" and "c", so
    // this call is a real change, while the block without changes must log nothing. The temporary
    // list has no handlers.
    s.Clear();
    s.Clear();  // already empty: no change
    EXPECT_EQ(log, (Lines{"changing", "change"}));

    log.clear();
    s.SetText("x\ny\nz");  // one block
    EXPECT_EQ(log, (Lines{"changing", "change"}));
    EXPECT_EQ(s.UpdateCount(), 0);

    // The guard ends the block also when the body fails.
    log.clear();
    try {
        TStringsUpdate update(s);
        s.Add("w");
        // The add has succeeded when this raises. Unwinding destroys the guard before the handler
        // is entered, so the count is back at 0 and the closing event is logged despite the
        // failure.
        s.Delete(42);
    } catch (const EListError&) {
    }
    EXPECT_EQ(s.UpdateCount(), 0);
    EXPECT_EQ(log, (Lines{"changing", "change"}));
}

TEST(StringList, AssignAddStringsEquals) {
    TStringList a{"x", "y"};
    TObject o;
    a.PutObject(1, &o);
    a.SetNameValueSeparator(':');
    TStringList b{"old"};
    b.Assign(a);
    EXPECT_EQ(Of(b), (Lines{"x", "y"}));
    EXPECT_EQ(b.Objects(1), &o);
    EXPECT_EQ(b.NameValueSeparator(), ':');
    EXPECT_TRUE(a.Equals(b));
    b.AddStrings(a);
    EXPECT_EQ(Of(b), (Lines{"x", "y", "x", "y"}));
    EXPECT_FALSE(a.Equals(b));
    // Source and target are the same list. Copying must stop at the four lines present at the
    // start, giving eight; a loop that follows the growing count would not end.
    b.AddStrings(b);
    EXPECT_EQ(b.Count(), 8);
    EXPECT_FALSE(Make({"A"})->Equals(*Make({"a"})));  // exact comparison

    TStringList sorted;
    sorted.SetSorted(true);
    // The target keeps its own sorting during the assignment, so the lines arrive as "b", "a" but
    // are stored in order.
    sorted.Assign(*Make({"b", "a"}));
    EXPECT_EQ(Of(sorted), (Lines{"a", "b"}));
}

TEST(StringList, OwnsObjectsFreesThem) {
    int deaths = 0;
    {
        TStringList s;
        s.SetOwnsObjects(true);
        s.AddObject("a", new Tracked(deaths));
        s.AddObject("b", new Tracked(deaths));
        s.AddObject("c", new Tracked(deaths));
        // Deleting a line frees its object at once, and the other two are freed when the list goes
        // out of scope, giving 1 and then 3.
        s.Delete(0);
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 3);
}

TEST(StringList, SortAndCustomSort) {
    TStringList s{"10", "9", "100"};
    s.Sort();
    EXPECT_EQ(Of(s), (Lines{"10", "100", "9"}));
    // The callback receives two indexes, not texts, and returns a negative, zero or positive
    // number. For "10" and "9" it returns 1, so "9" goes first; the plain text sort above puts "9"
    // last.
    s.CustomSort([](TStringList& L, int A, int B) { return std::stoi(L.Strings(A)) - std::stoi(L.Strings(B)); });
    EXPECT_EQ(Of(s), (Lines{"9", "10", "100"}));
}

TEST(SplitString, SemicolonLists) {
    struct Case {
        std::string In;
        Lines Out;
    };
    // Empty pieces are kept, so one separator yields two pieces even in ";". Empty input is the
    // exception and yields no lines.
    std::vector<Case> cases = {
        {"", {}}, {"A", {"A"}}, {"A;B", {"A", "B"}}, {"A;;B", {"A", "", "B"}}, {"A;", {"A", ""}}, {";", {"", ""}},
    };
    for (auto& c : cases) {
        // The leftover line shows that the split replaces earlier contents and does not append to
        // them.
        TStringList s{"stale"};
        SplitString(c.In, ';', s);
        EXPECT_EQ(Of(s), c.Out) << c.In;
    }
}

TEST(SplitNames, TrimmedNamesWithoutEmptyOnes) {
    const struct {
        std::string In;
        // Names are trimmed first and dropped if nothing remains, so " ; ;" gives an empty result.
        // Blanks inside a name survive.
        Lines Out;
    } cases[] = {
        {"", {}}, {" ; ;", {}}, {"A", {"A"}}, {" A ; B\t", {"A", "B"}}, {"A;;B;", {"A", "B"}}, {"a b;c", {"a b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitNames(c.In), c.Out) << c.In;
}

// A name holding the separator (or starting with a quote) stands between
// double quotes in a list, and comes back out of it as itself.
TEST(FieldList, NamesHoldingTheSeparatorAreQuoted) {
    const struct {
        Lines Names;
        std::string List;
    } cases[] = {
        {{"A", "B"}, "A;B"},
        {{"A;B"}, "\"A;B\""},
        {{"A;B", "C"}, "\"A;B\";C"},
        {{"x\"y;z", "a b"}, "\"x\"\"y;z\";a b"},
        {{"\"q\""}, "\"\"\"q\"\"\""},
        {{"", "C"}, ";C"},
    };
    // Each row is checked in both directions. A blank alone causes no quoting here, and an empty
    // name is kept by SplitFieldList, unlike SplitNames.
    for (const auto& c : cases) {
        EXPECT_EQ(JoinFieldList(c.Names), c.List);
        EXPECT_EQ(SplitFieldList(c.List), c.Names) << c.List;
    }
    EXPECT_EQ(SplitNames(" \"A;B\" ; C"), (Lines{"A;B", "C"}));
}

TEST(List, PointerListKeepsOrderAndRemovesFirstOccurrence) {
    int a = 1, b = 2;
    TList l;
    l.Add(&a);
    l.Add(&b);
    l.Add(&a);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.IndexOf(&b), 1);
    // Remove compares pointers and returns the index the entry had, or -1 if there is none. Only
    // the first &a goes, so &b moves to 0 and the second &a to 1.
    EXPECT_EQ(l.Remove(&a), 0);
    EXPECT_EQ(l.Items(0), &b);
    EXPECT_EQ(l.Items(1), &a);
    EXPECT_EQ(l.Remove(&b), 0);
    EXPECT_EQ(l.Remove(&b), -1);
    l.Insert(0, &b);
    EXPECT_EQ(l.Items(0), &b);
    try {
        l.Items(2);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(List, ObjectListOwnsItsObjects) {
    int deaths = 0;
    {
        TObjectList l;
        l.Add(new Tracked(deaths));
        auto* kept = new Tracked(deaths);
        l.Add(kept);
        l.Add(new Tracked(deaths));
        l.Delete(0);
        EXPECT_EQ(deaths, 1);
        // Extract takes the object out without freeing it, so the test must delete it. The list
        // then frees the one object left, which brings the count to 3.
        EXPECT_EQ(l.Extract(kept), kept);
        EXPECT_EQ(l.Count(), 1);
        delete kept;
        EXPECT_EQ(deaths, 2);
    }
    EXPECT_EQ(deaths, 3);

    Tracked stack(deaths);
    {
        // Passing false leaves ownership with the caller. An owning list would delete a stack
        // object here; instead the count stays at 3 until the test function returns.
        TObjectList l(false);
        l.Add(&stack);
    }
    EXPECT_EQ(deaths, 3);
}

// A list of database names: sorted, case-insensitive, each name once with
// its first spelling, the empty name included.
TEST(StringList, NameListKeepsFirstSpellingOnce) {
    struct Case {
        Lines Added;
        Lines Result;
    };
    std::vector<Case> cases = {
        {{"beta", "Alpha", "BETA", "alpha"}, {"Alpha", "beta"}},
        {{"", "x", ""}, {"", "x"}},
        {{"DB", "db", "Db"}, {"DB"}},
        {{"b_1", "B_1", "a"}, {"a", "b_1"}},
        {{}, {}},
    };
    // The settings are made while the list is empty, so the policy applies to each add. "BETA"
    // finds "beta" already present and is ignored, which keeps the first spelling.
    for (auto& c : cases) {
        TStringList names;
        names.SetCaseSensitive(false);
        names.SetDuplicates(dupIgnore);
        names.SetSorted(true);
        for (auto& n : c.Added) names.Add(n);
        EXPECT_EQ(Of(names), c.Result) << ::testing::PrintToString(c.Added);
    }
}

// The order of the settings matters: sorting an unsorted list with
// duplicates keeps them (duplicates are detected when adding), and a later
// add follows the policy.
TEST(StringList, PolicyAppliesToLaterAdds) {
    TStringList s{"b", "a", "B"};
    s.SetDuplicates(dupError);
    s.SetSorted(true);
    EXPECT_EQ(Of(s), (Lines{"a", "b", "B"}));
    EXPECT_THROW(s.Add("A"), EStringListError);
    EXPECT_EQ(s.Count(), 3);
    int index = -1;
    // "b" at 1 and "B" at 2 are equal when case is ignored. A binary search must therefore go on
    // to the left after a hit, or it could return 2.
    EXPECT_TRUE(s.Find("B", index));
    EXPECT_EQ(index, 1);  // the first of equal lines
}
