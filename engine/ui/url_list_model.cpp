#include "engine/ui/url_list_model.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <bit>
#include <functional>

namespace engine {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStd(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// What a QString made of the text gives back: a row reads back exactly what a widget item
// holding it did, invalid UTF-8 included.
void AppendAsShown(std::string& texts, std::string_view text) {
    if (IsAscii(text)) {
        texts.append(text);
    } else {
        const QByteArray shown = ToQString(text).toUtf8();
        texts.append(shown.constData(), static_cast<size_t>(shown.size()));
    }
}

// Grows a container to hold `needed` without giving up the doubling of one-by-one appends.
template <class Container>
void Reserve(Container& c, size_t needed) {
    if (needed > c.capacity()) c.reserve(std::max(needed, 2 * c.capacity()));
}

// The folded texts seen so far, by hash: a slot holds 32 bits of a text's hash and its id,
// and two texts of equal hash are told apart by folding the one already held again, so a
// table of a million texts holds no text (8 bytes a slot, at most half of them used).
class FoldedSet {
public:
    explicit FoldedSet(size_t expected) : slots_(std::bit_ceil(2 * expected + 2)) {}

    // Adds id unless a text equal to folded is present; folded_of(id) folds a held id's
    // text again.
    template <class FoldedOf>
    bool Insert(const std::string& folded, uint32_t id, const FoldedOf& folded_of) {
        const size_t hash = std::hash<std::string_view>()(folded);
        const auto tag = static_cast<uint32_t>(hash >> 32);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.id == kEmpty) {
                slot = {tag, id};
                return true;
            }
            if (slot.tag == tag && folded_of(slot.id) == folded) return false;
        }
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        uint32_t tag = 0;
        uint32_t id = kEmpty;
    };
    std::vector<Slot> slots_;
};

}  // namespace

std::string FoldedUrl(std::string_view url) {
    if (!IsAscii(url)) return ToStd(ToQString(url).toCaseFolded().toUtf8());
    // Case folding moves no character below 0x80 but the capitals.
    std::string folded(url);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

CUrlListModel::CUrlListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CUrlListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int CUrlListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

std::string_view CUrlListModel::Url(int row) const {
    const Record& r = rows_.records[static_cast<size_t>(row)];
    return std::string_view(rows_.texts).substr(r.offset, r.url_size);
}

std::string_view CUrlListModel::Note(int row) const {
    const Record& r = rows_.records[static_cast<size_t>(row)];
    return std::string_view(rows_.texts).substr(r.offset + r.url_size, r.note_size);
}

QVariant CUrlListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const bool url = index.column() == kUrlColumn;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return ToQString(url ? Url(index.row()) : Note(index.row()));
        case Qt::CheckStateRole:
            if (!url) return {};
            return static_cast<int>(Checked(index.row()) ? Qt::Checked : Qt::Unchecked);
        default:
            return {};
    }
}

bool CUrlListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != kUrlColumn)
        return false;
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant CUrlListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == kUrlColumn) return QStringLiteral("URL");
    if (section == kNoteColumn) return QStringLiteral("NOTE");
    return {};
}

Qt::ItemFlags CUrlListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

bool CUrlListModel::SetTick(int row, bool checked) {
    const auto at = static_cast<size_t>(row);
    if (rows_.ticks[at] == checked) return false;
    rows_.ticks[at] = checked;
    rows_.checked += checked ? 1 : -1;
    return true;
}

void CUrlListModel::SetChecked(int row, bool checked) {
    SetTick(row, checked);
    const QModelIndex cell = index(row, kUrlColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void CUrlListModel::SetCheckedRows(const std::vector<std::pair<int, bool>>& ticks) {
    if (ticks.empty()) return;
    for (const auto& [row, checked] : ticks) SetTick(row, checked);
    emit dataChanged(index(0, kUrlColumn), index(Count() - 1, kUrlColumn), {Qt::CheckStateRole});
}

void CUrlListModel::Rows::Add(std::string_view url, std::string_view note, bool tick) {
    const size_t offset = texts.size();
    AppendAsShown(texts, url);
    const size_t url_end = texts.size();
    AppendAsShown(texts, note);
    records.push_back({offset, static_cast<uint32_t>(url_end - offset),
                       static_cast<uint32_t>(texts.size() - url_end)});
    ticks.push_back(tick);
    checked += tick ? 1 : 0;
}

void CUrlListModel::Rows::MakeRoom(const std::vector<Entry>& entries) {
    size_t bytes = 0;
    for (const Entry& e : entries) bytes += e.url.size() + e.note.size();
    Reserve(texts, texts.size() + bytes);
    Reserve(records, records.size() + entries.size());
    Reserve(ticks, ticks.size() + entries.size());
}

void CUrlListModel::Append(const std::vector<Entry>& entries) {
    if (entries.empty()) return;
    rows_.MakeRoom(entries);
    beginInsertRows(QModelIndex(), Count(), Count() + static_cast<int>(entries.size()) - 1);
    for (const Entry& e : entries) rows_.Add(e.url, e.note, e.checked);
    endInsertRows();
}

// One table of every folded URL, never a search of the list per entry: lists of a million
// rows are filled so.
int CUrlListModel::AppendNew(const std::vector<Entry>& entries) {
    const auto held = static_cast<uint32_t>(Count());
    std::vector<Entry> fresh;
    FoldedSet seen(held + entries.size());
    auto folded_of = [&](uint32_t id) {
        return FoldedUrl(id < held ? Url(static_cast<int>(id)) : fresh[id - held].url);
    };
    for (uint32_t row = 0; row < held; ++row) {
        seen.Insert(FoldedUrl(Url(static_cast<int>(row))), row, folded_of);
    }
    for (const Entry& e : entries) {
        const auto id = static_cast<uint32_t>(held + fresh.size());
        if (seen.Insert(FoldedUrl(e.url), id, folded_of)) fresh.push_back(e);
    }
    Append(fresh);
    return static_cast<int>(fresh.size());
}

void CUrlListModel::Replace(const std::vector<Entry>& entries) {
    Rows rows;
    rows.MakeRoom(entries);
    for (const Entry& e : entries) rows.Add(e.url, e.note, e.checked);
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void CUrlListModel::Clear() {
    Replace({});
}

// The kept rows are copied into new buffers: removing rows one by one moves the rest of
// the list every time.
void CUrlListModel::RemoveMarked(const std::vector<bool>& marked) {
    std::vector<Entry> kept;
    for (int row = 0; row < Count(); ++row) {
        if (!marked[static_cast<size_t>(row)]) kept.push_back({Url(row), Note(row), Checked(row)});
    }
    Replace(kept);
}

}  // namespace engine
