// The rows of a client dataset on their own, without a dataset: the change
// log's rules, undo, the delta with the records it covers, and reconciling
// an apply result with those records. Each table row is a sequence in a small
// operation language run on the rows 1a, 2b, 3c (ID integer, NAME string).
#include <sstream>

#include <gtest/gtest.h>

#include "datasnap/ClientRows.h"
#include "db/DBError.h"

using namespace Zavolant;
using namespace Zavolant::DataSnap;
using namespace Zavolant::Db;
using Rtl::Variant;
using TRecId = TClientRows::TRecId;

namespace {

TDataPacket Meta() {
    TDataPacket p;
    p.AddField("ID", ftInteger);
    p.AddField("NAME", ftString, 20);
    return p;
}

// Rows 1a, 2b, 3c as fetched, the log empty, the view made.
void Fill(TClientRows& Rows) {
    Rows.Reset({ftInteger, ftString});
    TDataPacket p = Meta();
    for (auto [id, name] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}}) p.AppendRow({id, name});
    Rows.AppendRows(p);
    Rows.RebuildView();
}

// The view as "1a,2b,3c".
std::string Shown(const TClientRows& Rows) {
    std::string out;
    for (int i = 0; i < Rows.ViewCount(); ++i) {
        if (!out.empty()) out += ",";
        out += Rows.Value(Rows.ViewRec(i), 0).AsString() + Rows.Value(Rows.ViewRec(i), 1).AsString();
    }
    return out;
}

std::string Show(const Variant& V) { return V.IsEmpty() ? "~" : V.IsNull() ? "-" : V.AsString(); }

// Each delta record as kind:ID:old NAME>new NAME (~ Unassigned, - Null),
// read back through rows of its own.
std::vector<std::string> DeltaRows(const TDataPacket& Delta) {
    TClientRows d;
    d.Reset({ftInteger, ftString});
    d.LoadChangeLog(Delta);
    d.SetStatusFilter({usModified, usInserted, usDeleted});
    d.RebuildView();
    std::vector<std::string> out;
    for (int i = 0; i < d.ViewCount(); ++i) {
        TRecId rec = d.ViewRec(i);
        const char* kind = d.Status(rec) == usModified ? "M" : d.Status(rec) == usInserted ? "I" : "D";
        out.push_back(std::string(kind) + ":" + d.Value(rec, 0).AsString() + ":" + Show(d.OldValue(rec, 1)) + ">" +
                      Show(d.NewValue(rec, 1)));
    }
    return out;
}

bool Find(TClientRows& Rows, int Id) {
    for (int i = 0; i < Rows.ViewCount(); ++i)
        if (Rows.Value(Rows.ViewRec(i), 0).AsInteger() == Id) {
            Rows.SetPos(i);
            return true;
        }
    return false;
}

// Ops, blank separated: "E2x" edit ID 2 to NAME x, "I4d" insert ID 4 NAME d
// at the end, "B4d" insert it before the cursor's record, "D1" delete ID 1,
// "U" undo the last change, "R2" revert ID 2, "C" cancel every change, "N"
// stop logging, "L" log again.
void RunOps(TClientRows& Rows, const std::string& Ops) {
    std::istringstream in(Ops);
    std::string op;
    while (in >> op) {
        int id = op.size() > 1 ? op[1] - '0' : 0;
        switch (op[0]) {
            case 'E': {
                ASSERT_TRUE(Find(Rows, id)) << op;
                TSlot slot = Rows.NewVersion(Rows.CurrentRec());
                Rows.SetVersionValue(slot, 1, op.substr(2));
                Rows.PostEdit(Rows.CurrentRec(), slot);
                break;
            }
            case 'I':
            case 'B': {
                TSlot slot = Rows.NewVersion(TClientRows::NoRec);
                Rows.SetVersionValue(slot, 0, id);
                Rows.SetVersionValue(slot, 1, op.substr(2));
                bool before = op[0] == 'B' && Rows.OnRecord();
                Rows.PostInsert(slot, before ? Rows.CurrentRec() : TClientRows::NoRec, before);
                break;
            }
            case 'D':
                ASSERT_TRUE(Find(Rows, id)) << op;
                Rows.Delete(Rows.CurrentRec());
                break;
            case 'U': Rows.UndoLastChange(false); break;
            case 'C': Rows.CancelUpdates(); break;
            case 'R':
                ASSERT_TRUE(Find(Rows, id)) << op;
                Rows.RevertRecord(Rows.CurrentRec());
                break;
            case 'N': Rows.SetLogChanges(false); break;
            case 'L': Rows.SetLogChanges(true); break;
            default: FAIL() << op;
        }
    }
}

struct LogCase {
    const char* Ops;
    std::vector<std::string> Delta;
    const char* Shown;       // the view before merging or cancelling
    int Changes;             // entries of the log
    const char* AfterMerge;
    const char* AfterCancel;
};

class RowsChangeLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(RowsChangeLog, DeltaMergeAndCancel) {
    const LogCase& c = GetParam();
    for (bool merge : {true, false}) {
        TClientRows rows;
        Fill(rows);
        RunOps(rows, c.Ops);
        EXPECT_EQ(c.Shown, Shown(rows)) << c.Ops;
        EXPECT_EQ(c.Changes, rows.ChangeCount()) << c.Ops;
        TDeltaBatch delta = rows.Delta(Meta());
        EXPECT_EQ(c.Delta, DeltaRows(delta.Packet)) << c.Ops;
        EXPECT_EQ(c.Delta.size(), delta.Records.size()) << c.Ops;
        if (merge) {
            rows.MergeChangeLog();
            EXPECT_EQ(c.AfterMerge, Shown(rows)) << c.Ops;
            EXPECT_TRUE(DeltaRows(rows.Delta(Meta()).Packet).empty()) << c.Ops;
        } else {
            rows.CancelUpdates();
            EXPECT_EQ(c.AfterCancel, Shown(rows)) << c.Ops;
        }
        EXPECT_EQ(0, rows.ChangeCount()) << c.Ops;
        EXPECT_FALSE(rows.UpdatesPending()) << c.Ops;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowsChangeLog,
    ::testing::Values(
        LogCase{"", {}, "1a,2b,3c", 0, "1a,2b,3c", "1a,2b,3c"},
        LogCase{"E2x", {"M:2:b>x"}, "1a,2x,3c", 1, "1a,2x,3c", "1a,2b,3c"},
        LogCase{"E2x E2y", {"M:2:b>y"}, "1a,2y,3c", 2, "1a,2y,3c", "1a,2b,3c"},
        LogCase{"E2x E2b", {"M:2:b>~"}, "1a,2b,3c", 2, "1a,2b,3c", "1a,2b,3c"},
        LogCase{"I4d", {"I:4:->d"}, "1a,2b,3c,4d", 1, "1a,2b,3c,4d", "1a,2b,3c"},
        LogCase{"I4d E4e", {"I:4:->e"}, "1a,2b,3c,4e", 2, "1a,2b,3c,4e", "1a,2b,3c"},
        LogCase{"I4d D4", {}, "1a,2b,3c", 2, "1a,2b,3c", "1a,2b,3c"},
        LogCase{"D1", {"D:1:a>~"}, "2b,3c", 1, "2b,3c", "1a,2b,3c"},
        LogCase{"E1x D1", {"D:1:a>~"}, "2b,3c", 2, "2b,3c", "1a,2b,3c"},
        LogCase{"D2 I4d", {"D:2:b>~", "I:4:->d"}, "1a,3c,4d", 2, "1a,3c,4d", "1a,2b,3c"},
        LogCase{"E3x D1 I4d E3y", {"M:3:c>y", "D:1:a>~", "I:4:->d"}, "2b,3y,4d", 4, "2b,3y,4d", "1a,2b,3c"},
        // Inserted before the cursor's record: in place in the view and the natural order.
        LogCase{"E2x B4d", {"M:2:b>x", "I:4:->d"}, "1a,4d,2x,3c", 2, "1a,4d,2x,3c", "1a,2b,3c"},
        // Undo takes back one entry; a deleted record comes back in its place.
        LogCase{"E2x E2y U", {"M:2:b>x"}, "1a,2x,3c", 1, "1a,2x,3c", "1a,2b,3c"},
        LogCase{"D2 U", {}, "1a,2b,3c", 0, "1a,2b,3c", "1a,2b,3c"},
        LogCase{"I4d U", {}, "1a,2b,3c", 0, "1a,2b,3c", "1a,2b,3c"},
        LogCase{"E1x D2 I4d U U", {"M:1:a>x"}, "1x,2b,3c", 1, "1x,2b,3c", "1a,2b,3c"},
        // Revert drops every change of one record and no other.
        LogCase{"E1x E2y E1z R1", {"M:2:b>y"}, "1a,2y,3c", 1, "1a,2y,3c", "1a,2b,3c"},
        // Without the log an edit becomes the base at once: cancel keeps it.
        LogCase{"N E1x D2 I4d L E3y", {"M:3:c>y"}, "1x,3y,4d", 1, "1x,3y,4d", "1x,3c,4d"}));

// Applied / failed / not tried per delta record, with the action for a
// failure: the rows after reconciling and what stays in the log.
struct ReconcileCase {
    const char* Ops;
    const char* Results;  // per delta record: A applied, F failed, N not tried
    TReconcileAction Action;
    bool AllOk;
    const char* Shown;
    std::vector<std::string> Left;  // the delta that stays
    int Asked;                      // failures the hook was asked about
    const char* After = "";         // ops between taking the delta and reconciling
};

class RowsReconcile : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(RowsReconcile, PairsTheResultWithTheRecordsSent) {
    const ReconcileCase& c = GetParam();
    TClientRows rows;
    Fill(rows);
    RunOps(rows, c.Ops);
    TDeltaBatch sent = rows.Delta(Meta());
    RunOps(rows, c.After);
    TApplyResult result;
    result.Assigned = true;
    for (const char* r = c.Results; *r; ++r) {
        TResolvedRecord rr;
        rr.State = *r == 'A' ? TResolveState::Applied : *r == 'F' ? TResolveState::Failed : TResolveState::NotTried;
        if (*r == 'F') rr.Message = "refused";
        result.Records.push_back(rr);
    }
    int asked = 0;
    TClientRows::TReconcileHooks hooks;
    hooks.Failed = [&](TRecId Rec, const TResolvedRecord& R) {
        ++asked;
        EXPECT_EQ("refused", R.Message);
        EXPECT_EQ("refused", rows.ErrorOf(Rec));
        return c.Action;
    };
    const std::string label = std::string(c.Ops) + " | " + c.After + " | " + c.Results;
    EXPECT_EQ(c.AllOk, rows.Reconcile(sent, result, hooks)) << label;
    EXPECT_EQ(c.Shown, Shown(rows)) << label;
    EXPECT_EQ(c.Left, DeltaRows(rows.Delta(Meta()).Packet)) << label;
    EXPECT_EQ(c.Asked, asked) << label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowsReconcile,
    ::testing::Values(
        ReconcileCase{"E2x D1 I4d", "AAA", raSkip, true, "2x,3c,4d", {}, 0},
        ReconcileCase{"E2x D1 I4d", "AFA", raSkip, false, "2x,3c,4d", {"D:1:a>~"}, 1},
        ReconcileCase{"E2x D1 I4d", "FFF", raMerge, false, "2x,3c,4d", {}, 3},
        ReconcileCase{"E2x D1 I4d", "FAF", raCancel, false, "2b,3c", {}, 2},
        // After an abort no handler is asked, but what was applied leaves the log.
        ReconcileCase{"E2x D1 I4d", "FAF", raAbort, false, "2x,3c,4d", {"M:2:b>x", "I:4:->d"}, 1},
        ReconcileCase{"E2x D1 I4d", "ANN", raSkip, true, "2x,3c,4d", {"D:1:a>~", "I:4:->d"}, 0},
        // Correct, like skip, keeps the change with its error.
        ReconcileCase{"E2x", "F", raCorrect, false, "1a,2x,3c", {"M:2:b>x"}, 1},
        // Changed again between the apply and the reconcile: what the server
        // took becomes the base, the later change stays pending on top of it.
        ReconcileCase{"E2x", "A", raSkip, true, "1a,2y,3c", {"M:2:x>y"}, 0, "E2y"},
        ReconcileCase{"E2x", "A", raSkip, true, "1a,3c", {"D:2:x>~"}, 0, "D2"},
        ReconcileCase{"I4d", "A", raSkip, true, "1a,2b,3c,4e", {"M:4:d>e"}, 0, "E4e"},
        ReconcileCase{"I4d", "A", raSkip, true, "1a,2b,3c", {"D:4:d>~"}, 0, "D4"},
        ReconcileCase{"E2x I4d", "AA", raSkip, true, "1a,2x,3c,4e", {"M:4:d>e"}, 0, "E4e"},
        ReconcileCase{"E2x", "A", raSkip, true, "1a,2y,3c", {"M:2:x>y"}, 0, "C E2y"},
        // Taken back after the apply: the server's row goes back to what the
        // client shows.
        ReconcileCase{"E2x", "A", raSkip, true, "1a,2b,3c", {"M:2:x>b"}, 0, "C"},
        ReconcileCase{"E2x E2y", "A", raSkip, true, "1a,2x,3c", {"M:2:y>x"}, 0, "U"},
        ReconcileCase{"D2", "A", raSkip, true, "1a,2b,3c", {"I:2:->b"}, 0, "C"},
        ReconcileCase{"I4d", "A", raSkip, true, "1a,2b,3c", {"D:4:d>~"}, 0, "C"},
        // Edited again to the values sent: nothing is left to send.
        ReconcileCase{"E2x", "A", raSkip, true, "1a,2x,3c", {}, 0, "E2x"},
        // A failed record keeps its later change; an applied one beside it goes.
        ReconcileCase{"E2x D1", "FA", raSkip, false, "2y,3c", {"M:2:b>y"}, 1, "E2y"}));

TEST(ClientRows, ReconcileKeepsErrorsAndTakesBackValues) {
    TClientRows rows;
    Fill(rows);
    RunOps(rows, "E2x I4d");
    TDeltaBatch sent = rows.Delta(Meta());
    ASSERT_EQ(2u, sent.Records.size());
    // A change after the delta was taken stays pending: only the records
    // sent are paired with the answer.
    RunOps(rows, "E3y");
    TApplyResult result;
    result.Assigned = true;
    result.Records.resize(2);
    result.Records[0].State = TResolveState::Failed;
    result.Records[0].Message = "locked";
    result.Records[1].State = TResolveState::Applied;
    result.Records[1].NewValues = {{1, Variant("server")}};  // a value the server gave the insert
    EXPECT_FALSE(rows.Reconcile(sent, result, {}));
    EXPECT_EQ("1a,2x,3y,4server", Shown(rows));
    EXPECT_EQ("locked", rows.ErrorOf(sent.Records[0]));
    EXPECT_EQ("", rows.ErrorOf(sent.Records[1]));
    EXPECT_EQ((std::vector<std::string>{"M:2:b>x", "M:3:c>y"}), DeltaRows(rows.Delta(Meta()).Packet));
    EXPECT_EQ(usUnmodified, rows.Status(sent.Records[1]));
    EXPECT_EQ("server", rows.OldValue(sent.Records[1], 1).AsString());
}

// An insert edited again before its apply is reconciled: the values the
// server gave it become its base, and reach the current values only where the
// later edit left them alone. The later edit is one change; undoing it shows
// the record as the server holds it.
TEST(ClientRows, AChangeAfterTheApplyRestsOnTheServersValues) {
    TClientRows rows;
    Fill(rows);
    RunOps(rows, "I4d");
    TDeltaBatch sent = rows.Delta(Meta());
    RunOps(rows, "E4e");
    TApplyResult result;
    result.Assigned = true;
    result.Records.resize(1);
    result.Records[0].State = TResolveState::Applied;
    result.Records[0].NewValues = {{0, Variant(40)}, {1, Variant("srv")}};
    EXPECT_TRUE(rows.Reconcile(sent, result, {}));
    EXPECT_EQ("1a,2b,3c,40e", Shown(rows));
    EXPECT_EQ((std::vector<std::string>{"M:40:srv>e"}), DeltaRows(rows.Delta(Meta()).Packet));
    EXPECT_EQ(1, rows.ChangeCount());
    EXPECT_TRUE(rows.UndoLastChange(false));
    EXPECT_EQ("1a,2b,3c,40srv", Shown(rows));
    EXPECT_EQ(0, rows.ChangeCount());
    EXPECT_EQ(usUnmodified, rows.Status(sent.Records[0]));
}

TEST(ClientRows, ReconcileRefusesAnAnswerThatDoesNotFit) {
    TClientRows rows;
    Fill(rows);
    RunOps(rows, "E2x I4d");
    TDeltaBatch sent = rows.Delta(Meta());
    TApplyResult result;
    result.Assigned = true;
    result.Records.resize(1);  // one answer for two records
    EXPECT_THROW(rows.Reconcile(sent, result, {}), EDatabaseError);
    EXPECT_EQ(2, rows.ChangeCount());
    result.Records.resize(2);
    for (TResolvedRecord& r : result.Records) r.State = TResolveState::Applied;
    // The rows were loaded again since the delta was taken: its record ids
    // name other records now.
    Fill(rows);
    RunOps(rows, "E1z I5e");
    EXPECT_THROW(rows.Reconcile(sent, result, {}), EDatabaseError);
    EXPECT_EQ(2, rows.ChangeCount());
    EXPECT_TRUE(rows.Reconcile(sent, TApplyResult{}, {}));  // an empty answer changes nothing
    EXPECT_EQ(2, rows.ChangeCount());
}

TEST(ClientRows, AHandlerErrorLeavesTheRowsInOrder) {
    TClientRows rows;
    Fill(rows);
    RunOps(rows, "E1x E2y");
    TDeltaBatch sent = rows.Delta(Meta());
    TApplyResult result;
    result.Assigned = true;
    result.Records.resize(2);
    result.Records[0].State = TResolveState::Failed;
    result.Records[1].State = TResolveState::Applied;
    TClientRows::TReconcileHooks hooks;
    hooks.Failed = [](TRecId, const TResolvedRecord&) -> TReconcileAction { throw EDatabaseError("handler"); };
    EXPECT_THROW(rows.Reconcile(sent, result, hooks), EDatabaseError);
    EXPECT_EQ((std::vector<std::string>{"M:1:a>x"}), DeltaRows(rows.Delta(Meta()).Packet));
    EXPECT_EQ("1x,2y,3c", Shown(rows));
}

// The view: status filter, index, range, and the cursor kept on its record.
TEST(ClientRows, ViewFollowsFilterIndexAndRange) {
    const struct {
        TUpdateStatusSet Filter;
        std::vector<TClientRows::TIndexColumn> Index;
        std::vector<std::pair<int, Variant>> Range;
        const char* Shown;
    } cases[] = {
        {{}, {}, {}, "1x,3c,4d,5a"},
        {{usDeleted}, {}, {}, "2b"},
        {{usModified, usInserted}, {}, {}, "1x,4d,5a"},
        {{}, {{1, false, false}}, {}, "5a,3c,4d,1x"},
        {{}, {{1, true, false}, {0, false, false}}, {}, "1x,4d,3c,5a"},
        {{}, {}, {{1, Variant("c")}}, "3c"},
        {{usUnmodified, usDeleted}, {{0, true, false}}, {}, "3c,2b"},
    };
    TClientRows rows;
    Fill(rows);
    RunOps(rows, "E1x D2 I4d I5a");
    for (const auto& c : cases) {
        rows.SetStatusFilter(c.Filter);
        rows.SetIndex(c.Index);
        rows.SetRange(c.Range);
        rows.RebuildView();
        EXPECT_EQ(c.Shown, Shown(rows)) << c.Shown;
    }
    // An insert takes its place in the index order and the cursor goes with it.
    rows.SetStatusFilter({});
    rows.SetIndex({{1, false, false}});
    rows.SetRange({});
    rows.RebuildView();
    RunOps(rows, "I6b");
    EXPECT_EQ("5a,6b,3c,4d,1x", Shown(rows));
    EXPECT_EQ(6, rows.Value(rows.CurrentRec(), 0).AsInteger());
    EXPECT_EQ(2, rows.FindInView({Variant("c")}, false));
    EXPECT_EQ(-1, rows.FindInView({Variant("q")}, false));
}

TEST(ClientRows, GetRefFollowsTheCursorAndEdits) {
    TClientRows rows;
    Fill(rows);
    TFieldValueRef ref;
    rows.GetRef(1, ref);
    EXPECT_TRUE(ref.IsNull());  // before the first
    rows.SetPos(1);
    rows.GetRef(1, ref);
    EXPECT_EQ("b", ref.AsString());
    RunOps(rows, "E2x");  // a new version under the same cursor position
    rows.GetRef(1, ref);
    EXPECT_EQ("x", ref.AsString());
    RunOps(rows, "U");
    rows.SetPos(1);
    rows.GetRef(1, ref);
    EXPECT_EQ("b", ref.AsString());
    RunOps(rows, "D1");  // the view shifts under the cursor: it stands on the next record
    rows.GetRef(0, ref);
    EXPECT_EQ(2, ref.AsInt64());
    rows.SetPos(rows.ViewCount());
    rows.GetRef(0, ref);
    EXPECT_TRUE(ref.IsNull());
}

}  // namespace
