#pragma once
// Two data-aware controls of the Data Pump's pages: a memo bound to one text
// field and a radio group bound to one field whose values are the items'
// values. Typing or choosing puts the dataset into edit mode through the
// data source (when its AutoEdit allows) and writes the field at once; the
// dataset's moves and changes show the new record's value.
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <memory>

#include "db/DataSource.h"

class QButtonGroup;

namespace Zavolant {

// A data link that calls back on every record change.
class TFieldLink : public Db::TDataLink {
public:
    std::string FieldName;
    std::function<void()> OnChange;
    Db::TField* Field() const;

protected:
    void ActiveChanged() override { Changed(); }
    void RecordChanged(Db::TField*) override { Changed(); }
    void EditingChanged() override {}

private:
    void Changed() {
        if (OnChange) OnChange();
    }
};

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* Parent = nullptr);
    ~TDBMemo() override;
    void SetDataSource(Db::TDataSource* Value) { FLink.SetDataSource(Value); }
    void SetDataField(const std::string& Value);

private:
    void ShowField();
    void UserTyped();
    TFieldLink FLink;
    bool FLoading = false;  // the memo shows the field's text
    bool FWriting = false;  // the memo stores its text in the field
};

class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TDBRadioGroup(const QString& Caption, const QStringList& Items, const QStringList& Values,
                  QWidget* Parent = nullptr);
    ~TDBRadioGroup() override;
    void SetDataSource(Db::TDataSource* Value) { FLink.SetDataSource(Value); }
    void SetDataField(const std::string& Value);
    const QStringList& Items() const { return FItems; }
    // The index of the checked item, -1 when none.
    int ItemIndex() const;
    // Chooses an item as the user does (edits the record).
    void Choose(int Index);

private:
    void ShowField();
    TFieldLink FLink;
    QStringList FItems;
    QStringList FValues;
    QButtonGroup* FButtons;
    bool FLoading = false;
};

}  // namespace Zavolant
