// Parameters: parsing of SQL texts, lookup, copying; the table a text names.
#include <gtest/gtest.h>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Rtl::Variant;
using Strings = std::vector<std::string>;

// Parsing replaces each ":name" by "?" and fills the list with one parameter per name, ignoring
// case. Quoted texts, quoted names and comments are copied unchanged, and an unclosed one runs to
// the end of the text, hiding the markers in it. A doubled colon comes out as a single one and a
// colon without a name stays.
TEST(Params, ParseSQL) {
    struct Case {
        const char* Sql;
        const char* Parsed;
        Strings Params;       // one per name
        // Lists the names in the order of the markers, each spelled as at that place. For ":a ...
        // :B ... :A" the parameters are a and B, in their first spelling, while the occurrences
        // are a, B, A, so the third "?" can be matched to the first parameter.
        Strings Occurrences;  // one per "?"
    } cases[] = {
        {"select * from T where A = :A", "select * from T where A = ?", {"A"}, {"A"}},
        {"select * from T where A = :a and B = :B and C = :A", "select * from T where A = ? and B = ? and C = ?",
         {"a", "B"}, {"a", "B", "A"}},
        {"select ':X', \":Y\" from T where t = '12:30'", "select ':X', \":Y\" from T where t = '12:30'", {}, {}},
        {"select 'it''s :no' from T where A=:yes", "select 'it''s :no' from T where A=?", {"yes"}, {"yes"}},
        {"select a::int from T", "select a:int from T", {}, {}},
        {"-- note :c\nselect /* :d */ :e", "-- note :c\nselect /* :d */ ?", {"e"}, {"e"}},
        {"insert into T values (:\"First Name\", :N_2$@)", "insert into T values (?, ?)", {"First Name", "N_2$@"},
         {"First Name", "N_2$@"}},
        {"x = : y, z = :", "x = : y, z = :", {}, {}},
        {"where First Name = :First Name", "where First Name = ? Name", {"First"}, {"First"}},
        {"select `a:b` from t where c=(:p)", "select `a:b` from t where c=(?)", {"p"}, {"p"}},
        {"where a = :x or b = :X or c = :x", "where a = ? or b = ? or c = ?", {"x"}, {"x", "X", "x"}},
        {"values (:\"say \"\"hi\"\"\")", "values (?)", {"say \"hi\""}, {"say \"hi\""}},
        {"select '--' || :x from t -- :y", "select '--' || ? from t -- :y", {"x"}, {"x"}},
        {"select 1 /* unclosed :x", "select 1 /* unclosed :x", {}, {}},
        {"select '/*', :x, '*/'", "select '/*', ?, '*/'", {"x"}, {"x"}},
        {"select :a::int", "select ?:int", {"a"}, {"a"}},
        {"a=:1 and b=:n\xC3\xA9v", "a=? and b=?", {"1", "n\xC3\xA9v"}, {"1", "n\xC3\xA9v"}},
        {"a = 'open :x", "a = 'open :x", {}, {}},
        // "?" is a positional marker: no parameter, an empty name in its place.
        {"insert into T values (?, ?)", "insert into T values (?, ?)", {}, {"", ""}},
        {"select '?', \"?\" from T -- ?\nwhere a = ? and b = :b /* ? */",
         "select '?', \"?\" from T -- ?\nwhere a = ? and b = ? /* ? */", {"b"}, {"", "b"}},
        {"", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TParams params;
        // A parameter from before the parse; if the old list were kept, the names collected below
        // would start with OLD.
        params.CreateParam(ftInteger, "OLD", ptInput);
        Strings names;
        EXPECT_EQ(params.ParseSQL(c.Sql, true, &names), c.Parsed);
        Strings got;
        for (const auto& p : params) {
            got.push_back(p->Name());
            // The text does not say which way a value travels, so the direction stays unknown.
            EXPECT_EQ(p->ParamType(), ptUnknown);
        }
        EXPECT_EQ(got, c.Params);
        EXPECT_EQ(names, c.Occurrences);
    }
    // Where the server reads a backslash in a text as an escape, 'it\'s :x'
    // is one text; by the standard rule the text ends at the second quote.
    struct EscapeCase {
        const char* Sql;
        // By the standard rule the first case finds x only: 'it\' is a complete text, :x after it
        // is a marker, and the next quote opens a text that never closes and swallows :y. With
        // backslash escapes the text ends after :x, and y is found instead.
        Strings Standard, Backslash;  // the names found by each rule
    } escapes[] = {
        {"select 'it\\'s :x', :y", {"x"}, {"y"}},
        {"select 'a\\\\', :y", {"y"}, {"y"}},  // an escaped backslash ends the text either way
        {"select \"q\\\":x\", :y", {"x"}, {"y"}},
        {"select `b\\`, :y", {"y"}, {"y"}},  // backticks quote names: no escapes there
        {"select 'it''s :x', :y", {"y"}, {"y"}},
    };
    for (const auto& c : escapes) {
        SCOPED_TRACE(c.Sql);
        // Each rule gets a fresh list, so nothing found by one can show up under the other.
        for (bool backslash : {false, true}) {
            TParams params;
            Strings names;
            params.ParseSQL(c.Sql, true, &names, backslash);
            EXPECT_EQ(names, backslash ? c.Backslash : c.Standard) << backslash;
        }
    }

    TParams kept;
    kept.CreateParam(ftInteger, "OLD", ptInput);
    // The flag governs the list alone; the returned text has its markers replaced all the same.
    EXPECT_EQ(kept.ParseSQL("a = :b", false), "a = ?");
    EXPECT_EQ(kept.Count(), 1);  // without DoCreate the list stays
}

TEST(Params, LookupAndErrors) {
    // The owner's name becomes the "Q: " in front of the error message; the list without an owner
    // further down gives the bare message.
    Testing::TMemDataSet owner;
    owner.SetName("Q");
    TParams params(&owner);
    params.ParseSQL("select :Id, :Name", true);
    EXPECT_EQ(params.Count(), 2);
    // Compared as pointers: a lookup returns the item in the list, not a copy of it. FindParam
    // answers a missing name with nullptr, ParamByName with an exception.
    EXPECT_EQ(params.FindParam("id"), params.Items(0));
    EXPECT_EQ(params.ParamByName("NAME"), params.Items(1));
    EXPECT_EQ(params.FindParam("none"), nullptr);
    try {
        params.ParamByName("none");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Q: Parameter 'none' not found");
    }
    // Two parameters have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(params.Items(2), Rtl::EListError);
    TParams bare;
    try {
        bare.ParamByName("x");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'x' not found");
    }
}

TEST(Params, ValuesTypesAndCopies) {
    TParams a;
    a.ParseSQL(":X :Y :Z", true);
    EXPECT_TRUE(a.ParamByName("X")->IsNull());
    // Null and not bound: a parsed parameter has no value until a setter gives it one, which is a
    // different state from a null set on purpose.
    EXPECT_FALSE(a.ParamByName("X")->Bound());
    a.ParamByName("X")->SetAsInteger(5);
    EXPECT_EQ(a.ParamByName("X")->DataType(), ftInteger);
    // SetValue on a parameter without a type takes the type from the value, here a text.
    a.ParamByName("Y")->SetValue("text");
    EXPECT_EQ(a.ParamByName("Y")->DataType(), ftString);
    a.ParamByName("Z")->SetAsDateTime(Rtl::EncodeDate(2020, 1, 2));
    a.ParamByName("Z")->SetParamType(ptInput);

    // Retyping keeps the value; a null stays null.
    a.ParamByName("Z")->SetDataType(ftTimeStamp);
    EXPECT_EQ(a.ParamByName("Z")->AsDateTime(), Rtl::EncodeDate(2020, 1, 2));

    TParams b;
    b.Assign(a);
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_EQ(b.ParamByName("Z")->ParamType(), ptInput);
    // The copy has values of its own: a still holds 5, which is what AssignValues carries over to
    // c below.
    b.ParamByName("X")->SetAsInteger(6);
    EXPECT_FALSE(b.IsEqual(a));

    TParams c;
    // Other case and other order than in a, so values can only arrive at the right place by name.
    // "other" has no partner in a and must come through untouched.
    c.ParseSQL(":z :x :other", true);
    c.ParamByName("other")->SetAsString("keep");
    c.AssignValues(a);
    EXPECT_EQ(c.ParamByName("x")->AsInteger(), 5);
    EXPECT_EQ(c.ParamByName("x")->Name(), "x");  // names stay
    EXPECT_EQ(c.ParamByName("z")->DataType(), ftTimeStamp);
    EXPECT_EQ(c.ParamByName("z")->ParamType(), ptInput);  // an unknown type is taken over
    EXPECT_EQ(c.ParamByName("other")->AsString(), "keep");

    // The values come as an array in the order of the names, counted from 0, so item 1 belongs to
    // Y.
    Variant v = a.ParamValues("X;Y");
    EXPECT_EQ(v.Item(1).AsString(), "text");
    a.SetParamValues("X;Y", Rtl::VarArrayOf({1, 2}));
    EXPECT_EQ(a.ParamByName("Y")->AsInteger(), 2);
}

TEST(Params, AssignFieldAndFieldValue) {
    Testing::TMemDataSet ds;
    ds.AddColumn("PRICE", ftFMTBcd, 2);
    ds.AddRow({Rtl::TBcd::FromString("12.50")});
    ds.Open();
    TParam p(nullptr, "price");
    // AssignField takes name, type and value from the field; AssignFieldValue below takes the type
    // only and is given the value. Both keep the digits as they are, so "12.50" keeps its zero and
    // "1.5" gains none.
    p.AssignField(ds.FieldByName("PRICE"));
    EXPECT_EQ(p.Name(), "PRICE");  // the parameter takes the field's name
    EXPECT_EQ(p.DataType(), ftFMTBcd);
    EXPECT_EQ(p.AsBCD().ToString(), "12.50");
    TParam q(nullptr, "OLD_PRICE");
    q.AssignFieldValue(ds.FieldByName("PRICE"), Rtl::TBcd::FromString("1.5"));
    EXPECT_EQ(q.Name(), "OLD_PRICE");  // given a value, the name stays
    EXPECT_EQ(q.DataType(), ftFMTBcd);
    EXPECT_EQ(q.AsBCD().ToString(), "1.5");
    // A null given this way is still a given value: the parameter counts as bound and keeps the
    // field's type.
    p.AssignFieldValue(ds.FieldByName("PRICE"), Variant::Null());
    EXPECT_TRUE(p.IsNull());
    EXPECT_TRUE(p.Bound());
    EXPECT_EQ(p.DataType(), ftFMTBcd);
}

// A name comes back only when a select reads from exactly one table; a comma, a join, a subquery
// in the from clause or another kind of statement gives an empty string. The from inside
// parentheses or a quoted text is passed over, so the seventh case answers T, not Z or Q. Quotes
// and schema stay in the result, an alias does not.
TEST(Params, TableNameFromSQL) {
    struct Case {
        const char* Sql;
        const char* Table;
    } cases[] = {
        {"select * from CUSTOMER", "CUSTOMER"},
        {"SELECT a, b FROM sales.orders o WHERE a = 1", "sales.orders"},
        {"select * from \"My Table\" order by 1", "\"My Table\""},
        {"select * from A, B", ""},
        {"select * from A join B on A.x = B.x", ""},
        {"select * from A left outer join B on 1=1", ""},
        {"select (select max(x) from Z) from T where y = 'from Q'", "T"},
        {"select * from (select * from T) d", ""},
        {"update T set a = 1", ""},
        {"select * from T as t1 where 1=1", "T"},
        {"select 1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetTableNameFromSQL(c.Sql), c.Table) << c.Sql;
}

// Parameters are found by name ignoring case, in short lists and in long
// ones (which use an index), also after renames, removals and duplicates.
TEST(Params, FindsByNameAfterChanges) {
    // One length for each way of searching, so both must pass the same steps.
    for (int count : {3, 20}) {
        SCOPED_TRACE(count);
        TParams params;
        for (int i = 0; i < count; ++i) params.CreateParam(ftInteger, "P" + std::to_string(i), ptInput);
        EXPECT_EQ(params.Items(count - 1), params.FindParam("p" + std::to_string(count - 1)));
        // Lookups are made before anything is renamed, so an index already in use has to follow
        // the changes below.
        EXPECT_EQ(nullptr, params.FindParam("Q"));
        params.Items(1)->SetName("Renamed");
        EXPECT_EQ(nullptr, params.FindParam("P1"));
        EXPECT_EQ(params.Items(1), params.FindParam("RENAMED"));
        TParam* dup = params.CreateParam(ftString, "renamed", ptInput);
        EXPECT_EQ(params.Items(1), params.FindParam("Renamed")) << "the first of equal names";
        // With the first "Renamed" gone the later duplicate must be found. An index that simply
        // dropped the name would answer nullptr here.
        params.RemoveParam(params.Items(1));
        EXPECT_EQ(dup, params.FindParam("Renamed"));
        TParams copy;
        copy.Assign(params);
        // The copy must find its own item; a pointer into the source list would not equal
        // copy.Items(0).
        EXPECT_EQ(copy.Items(0), copy.FindParam("p0"));
        copy.Clear();
        EXPECT_EQ(nullptr, copy.FindParam("P0"));
        EXPECT_THROW(params.ParamByName("P1"), EDatabaseError);
    }
}
