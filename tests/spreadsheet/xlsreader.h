#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

// Readable QStrings in test failure messages.
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}

// Readers used to check written .xls files: libfreexl for the cells, and a plain walk over the
// compound file and the BIFF records for the file's structure.
namespace spreadsheet::test {

struct ReadCell {
    int type = 0; // FREEXL_CELL_*
    QString text; // text, or the date / date-time / time as "yyyy-MM-dd[ HH:mm:ss]"
    double number = 0;

    bool isNumber() const;
};

// An .xls file opened with libfreexl. Throws std::runtime_error when freexl refuses it.
class FreeXlFile {
public:
    explicit FreeXlFile(const QString& path);
    ~FreeXlFile();
    FreeXlFile(const FreeXlFile&) = delete;
    FreeXlFile& operator=(const FreeXlFile&) = delete;

    unsigned info(unsigned short what) const;
    QString sheetName(unsigned short index) const;
    void selectSheet(unsigned short index);
    unsigned rows() const;
    unsigned short columns() const;
    ReadCell cell(unsigned row, unsigned short column) const;
    // Every cell of the selected sheet as text: numbers in their shortest form, blanks empty.
    std::vector<std::vector<QString>> texts() const;

private:
    std::pair<unsigned, unsigned short> dimensions() const;

    const void* handle_ = nullptr;
};

// The stream NAME of the compound file in FILE. Throws std::runtime_error on a broken file.
QByteArray compoundStream(const QByteArray& file, const QString& name);

struct BiffRecord {
    std::uint16_t type;
    qsizetype offset; // of the record header in the stream
    QByteArray data;
};
std::vector<BiffRecord> biffRecords(const QByteArray& stream);

// The strings of the SST record and its CONTINUE records, decoded as MS-XLS lays them out: a
// string's characters may run on over any number of CONTINUE records, each of which starts with
// the option byte again. (freexl 1.0 reads a string over at most one CONTINUE record.)
std::vector<QString> sharedStrings(const std::vector<BiffRecord>& records);

std::uint16_t u16At(const QByteArray& data, qsizetype offset);
std::uint32_t u32At(const QByteArray& data, qsizetype offset);

QByteArray readFile(const QString& path);

} // namespace spreadsheet::test
