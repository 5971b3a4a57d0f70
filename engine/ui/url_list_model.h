#pragma once
// The rows of the URL list (URL, note, tick). Each row's URL and note lie back to back in
// one text buffer, its record takes 16 bytes and its tick a bit; the view's texts are made
// when it asks for them. A widget item per row took about 500 bytes a row beside its
// texts, which at a hundred thousand rows was most of the window's memory. UI thread only.
#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class CUrlListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kUrlColumn = 0, kNoteColumn = 1, kColumns = 2 };

    // One row to add; the texts are copied.
    struct Entry {
        std::string_view url;
        std::string_view note;
        bool checked = true;
    };

    explicit CUrlListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The check box of the URL column: the user's tick.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(rows_.records.size()); }
    // The row's texts as the view shows them (UTF-8 that a QString gives back unchanged).
    std::string_view Url(int row) const;
    std::string_view Note(int row) const;
    bool Checked(int row) const { return rows_.ticks[static_cast<size_t>(row)]; }
    int CheckedCount() const { return rows_.checked; }

    // The view hears of one cell's change.
    void SetChecked(int row, bool checked);
    // The view hears of the change once, over the whole list: told a row at a time it
    // looks each row up from the top, so a long list changed a row at a time is quadratic.
    void SetCheckedRows(const std::vector<std::pair<int, bool>>& ticks);
    // The entries after the last row, in one insertion.
    void Append(const std::vector<Entry>& entries);
    // The entries whose URLs neither a row nor an earlier entry holds, letter case ignored,
    // after the last row in one insertion; answers how many were appended.
    int AppendNew(const std::vector<Entry>& entries);
    // Every row replaced by the entries as they are.
    void Replace(const std::vector<Entry>& entries);
    void Clear();
    // Removes every row whose flag is set (one flag per row), keeping the others in order.
    void RemoveMarked(const std::vector<bool>& marked);

private:
    struct Record {
        uint64_t offset;  // of the URL in texts; the note follows it
        uint32_t url_size;
        uint32_t note_size;
    };
    struct Rows {
        std::string texts;
        std::vector<Record> records;
        std::vector<bool> ticks;
        int checked = 0;

        void Add(std::string_view url, std::string_view note, bool tick);
        // Room for entries more.
        void MakeRoom(const std::vector<Entry>& entries);
    };

    // Answers whether the tick changed.
    bool SetTick(int row, bool checked);

    Rows rows_;
};

// The text that URLs equal with letter case ignored share (QString's case folding).
std::string FoldedUrl(std::string_view url);

}  // namespace engine
