#pragma once
// TDataSource connects a dataset to data links (grids, editors, master
// links of detail datasets) and passes the dataset's notices on to them. It
// publishes AutoEdit, DataSet and Enabled.
#include <functional>
#include <string>
#include <vector>

#include "db/DataSet.h"
#include "rtl/ComponentRef.h"

namespace Zavolant::Db {

class TDataLink;
class TDataSource;
using TDataChangeEvent = std::function<void(TDataSource* Sender, TField* Field)>;
using TNotifyEvent = std::function<void(Rtl::TObject* Sender)>;

class TDataSource : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TDataSource)
public:
    explicit TDataSource(Rtl::TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    // Raises "Circular datalinks are not allowed" (this source as component)
    // when the dataset is linked to this source already.
    void SetDataSet(TDataSet* ADataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool Value) { FAutoEdit = Value; }
    TDataSetState State() const { return FState; }
    // Puts the dataset into edit mode when AutoEdit allows and it is browsing.
    void Edit();
    // True when this source is ADataSet's data source or one of its masters' (a circle if it showed ADataSet).
    bool IsLinkedTo(const TDataSet* ADataSet) const;
    int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }
    TDataLink* DataLinks(int Index) const { return FDataLinks.at(static_cast<size_t>(Index)); }

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

protected:
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void AddDataLink(TDataLink* Link);
    void RemoveDataLink(TDataLink* Link);
    void DataEvent(TDataEvent Event, const void* Info);
    void UpdateState();

    Rtl::TComponentRef<TDataSet> FDataSet{this};
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = dsInactive;
    std::vector<TDataLink*> FDataLinks;
};

// A link to a data source; subclasses react to the notices they override.
class TDataLink : public Rtl::TObject {
public:
    TDataLink() = default;
    // Detaches from the data source; overrides are not called any more.
    ~TDataLink() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* ADataSource);
    TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
    // The data source is enabled and its dataset open.
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    int ActiveRecord() const { return 0; }
    int BufferCount() const { return 1; }
    int RecordCount() const { return FActive ? 1 : 0; }
    // Puts the dataset into edit mode (data source's AutoEdit); true when editing afterwards.
    bool Edit();
    // Asks the link for its pending value (UpdateData), as a post does.
    void UpdateRecord();
    // The dataset this link feeds as a master link; nullptr here.
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }

protected:
    virtual void ActiveChanged() {}
    // Before the dataset moves or posts: a detail posts or cancels its pending edit.
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int Distance) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* Field) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    // Field nullptr: the whole record changed or another record became current.
    virtual void RecordChanged(TField* Field) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent Event, const void* Info);
    void UpdateState();
    void SetActive(bool Value);
    void SetEditing(bool Value);

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// A link that feeds a detail dataset.
class TDetailDataLink : public TDataLink {
public:
    TDataSet* GetDetailDataSet() const override { return nullptr; }
};

// The master link of a detail dataset: OnMasterChange fires when the
// master opens with its fields found, moves to another record, or one of the
// master fields (FieldNames) changes; OnMasterDisable when it closes.
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* ADataSet) : FDataSet(ADataSet) {}
    TDataSet* GetDetailDataSet() const override { return FDataSet; }
    const std::string& FieldNames() const { return FFieldNames; }
    void SetFieldNames(const std::string& Value);
    const std::vector<TField*>& Fields() const { return FFields; }

    std::function<void(TMasterDataLink* Sender)> OnMasterChange;
    std::function<void(TMasterDataLink* Sender)> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* Field) override;

private:
    TDataSet* FDataSet;
    std::string FFieldNames;
    std::vector<TField*> FFields;
};

}  // namespace Zavolant::Db
