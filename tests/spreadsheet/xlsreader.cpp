/*
 * Reads .xls files back for the tests along two separate paths. FreeXlFile wraps a freexl handle
 * and turns its result codes into exceptions. The other path works on raw bytes: readFile loads
 * the file, compoundStream extracts a stream, biffRecords splits it, and sharedStrings decodes the
 * string table from those records. Malformed input throws instead of giving partial results, so a
 * test fails where the damage is found.
 */
#include "xlsreader.h"

#include <QFile>
#include <QtEndian>
#include <freexl.h>
#include <stdexcept>

namespace spreadsheet::test {

namespace {

void require(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(what);
}

void requireOk(int result, const char* what) {
    if (result != FREEXL_OK)
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(result));
}

} // namespace

bool ReadCell::isNumber() const {
    return type == FREEXL_CELL_INT || type == FREEXL_CELL_DOUBLE;
}

// A destructor does not run when its constructor throws, so a failed open has to close the handle
// here. The final requireOk always throws, because the result is already known not to be
// FREEXL_OK.
FreeXlFile::FreeXlFile(const QString& path) {
    const int result = freexl_open(QFile::encodeName(path).constData(), &handle_);
    if (result != FREEXL_OK) {
        freexl_close(handle_);
        handle_ = nullptr;
        requireOk(result, "freexl_open");
    }
}

FreeXlFile::~FreeXlFile() {
    if (handle_)
        freexl_close(handle_);
}

unsigned FreeXlFile::info(unsigned short what) const {
    unsigned value = 0;
    requireOk(freexl_get_info(handle_, what, &value), "freexl_get_info");
    return value;
}

// The name is copied into a QString, so the result does not depend on the handle staying open.
QString FreeXlFile::sheetName(unsigned short index) const {
    const char* name = nullptr;
    requireOk(freexl_get_worksheet_name(handle_, index, &name), "freexl_get_worksheet_name");
    return QString::fromUtf8(name);
}

// Sets the sheet that rows, columns, cell and texts work on, so it has to be called before them.
void FreeXlFile::selectSheet(unsigned short index) {
    requireOk(freexl_select_active_worksheet(handle_, index), "freexl_select_active_worksheet");
}

std::pair<unsigned, unsigned short> FreeXlFile::dimensions() const {
    unsigned rows = 0;
    unsigned short columns = 0;
    requireOk(freexl_worksheet_dimensions(handle_, &rows, &columns), "freexl_worksheet_dimensions");
    return {rows, columns};
}

unsigned FreeXlFile::rows() const {
    return dimensions().first;
}

unsigned short FreeXlFile::columns() const {
    return dimensions().second;
}

// Either number or text is filled, depending on the type. Types not listed, such as empty cells,
// keep the defaults: empty text and 0.
ReadCell FreeXlFile::cell(unsigned row, unsigned short column) const {
    FreeXL_CellValue value;
    requireOk(freexl_get_cell_value(handle_, row, column, &value), "freexl_get_cell_value");
    ReadCell cell;
    cell.type = value.type;
    switch (value.type) {
    case FREEXL_CELL_INT:
        cell.number = value.value.int_value;
        break;
    case FREEXL_CELL_DOUBLE:
        cell.number = value.value.double_value;
        break;
    // Freexl delivers dates and times already formatted as text, so they are handled like strings.
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        cell.text = QString::fromUtf8(value.value.text_value);
        break;
    default:
        break;
    }
    return cell;
}

std::vector<std::vector<QString>> FreeXlFile::texts() const {
    std::vector<std::vector<QString>> result;
    const unsigned rowCount = rows();
    const unsigned short columnCount = columns();
    for (unsigned row = 0; row < rowCount; ++row) {
        auto& line = result.emplace_back();
        for (unsigned short column = 0; column < columnCount; ++column) {
            const ReadCell value = cell(row, column);
            // With 17 significant digits two different doubles never give the same text; a 3 still
            // becomes "3".
            line.push_back(value.isNumber() ? QString::number(value.number, 'g', 17) : value.text);
        }
    }
    return result;
}

// Throws when the two bytes do not lie wholly within the data. The conversion is from
// little-endian order, whatever the machine's own order is.
std::uint16_t u16At(const QByteArray& data, qsizetype offset) {
    require(offset >= 0 && offset + 2 <= data.size(), "read past the end");
    return qFromLittleEndian<std::uint16_t>(data.constData() + offset);
}

std::uint32_t u32At(const QByteArray& data, qsizetype offset) {
    require(offset >= 0 && offset + 4 <= data.size(), "read past the end");
    return qFromLittleEndian<std::uint32_t>(data.constData() + offset);
}

// Goes from the header to the list of FAT sectors, joins those into one FAT, follows the
// directory's chain through it, and then follows the chain of the entry found. Entries are scanned
// one after another, without using the directory's tree links.
QByteArray compoundStream(const QByteArray& file, const QString& name) {
    constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
    require(file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")), "not a compound file");
    require(u16At(file, 0x1A) == 3 && u16At(file, 0x1E) == 9, "not version 3 with 512-byte sectors");
    constexpr qsizetype sectorSize = 512;
    // The header takes up the first 512 bytes, so sector 0 starts at byte 512 and sector 1 at
    // 1024.
    const auto sector = [&](std::uint32_t number) {
        const qsizetype start = sectorSize * (1 + static_cast<qsizetype>(number));
        require(start + sectorSize <= file.size(), "sector past the end of the file");
        return file.mid(start, sectorSize);
    };

    const std::uint32_t fatCount = u32At(file, 0x2C);
    std::vector<std::uint32_t> fatSectors;
    // The header has room for 109 FAT sector numbers: 0x4C + 4 * 109 is exactly 512.
    for (std::uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32At(file, 0x4C + 4 * i));
    std::uint32_t difat = u32At(file, 0x44);
    // A DIFAT sector lists up to 127 more FAT sectors; its last four bytes, at 508, hold the
    // number of the next DIFAT sector.
    for (std::uint32_t i = 0; i < u32At(file, 0x48); ++i) {
        const QByteArray entries = sector(difat);
        for (int j = 0; j < 127 && fatSectors.size() < fatCount; ++j)
            fatSectors.push_back(u32At(entries, 4 * j));
        difat = u32At(entries, 508);
    }
    require(fatSectors.size() == fatCount, "DIFAT does not list every FAT sector");
    // Entry n holds the number of the sector that follows sector n, or the end mark.
    std::vector<std::uint32_t> fat;
    for (const std::uint32_t fatSector : fatSectors) {
        const QByteArray entries = sector(fatSector);
        for (int j = 0; j < 128; ++j)
            fat.push_back(u32At(entries, 4 * j));
    }
    const auto chain = [&](std::uint32_t start) {
        QByteArray data;
        for (std::uint32_t next = start; next != endOfChain; next = fat.at(next)) {
            // A chain without repeats cannot have more sectors than the FAT has entries, so a
            // longer one must be a loop. Without this check a loop would never end.
            require(data.size() / sectorSize < static_cast<qsizetype>(fat.size()), "FAT chain loops");
            data += sector(next);
        }
        return data;
    };

    const QByteArray directory = chain(u32At(file, 0x30));
    for (qsizetype entry = 0; entry + 128 <= directory.size(); entry += 128) {
        // The length is in bytes and includes the terminating zero: "Workbook" has 18, which gives
        // 9 - 1 = 8 characters. Unused entries have length 0 and are skipped, as they would give a
        // character count of -1.
        const int nameBytes = u16At(directory, entry + 0x40);
        if (nameBytes < 2)
            continue;
        const QString entryName = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(directory.constData() + entry), nameBytes / 2 - 1);
        // Object type 2 is a stream, so a storage of the same name does not match.
        if (entryName != name || directory[entry + 0x42] != 2)
            continue;
        const std::uint32_t size = u32At(directory, entry + 0x78);
        // Streams below the cutoff are kept in the mini stream, which this reader does not follow.
        require(size >= u32At(file, 0x38), "stream would live in the mini stream");
        const QByteArray data = chain(u32At(directory, entry + 0x74));
        require(data.size() >= size, "stream chain shorter than the stream");
        // A chain consists of whole sectors: a stream of 5000 bytes occupies 5120, and the rest is
        // cut off.
        return data.left(size);
    }
    throw std::runtime_error("stream not found");
}

// Each record has a 4-byte header, type and then data length, so the next one starts 4 + length
// bytes further on.
std::vector<BiffRecord> biffRecords(const QByteArray& stream) {
    std::vector<BiffRecord> records;
    qsizetype offset = 0;
    while (offset + 4 <= stream.size()) {
        const std::uint16_t type = u16At(stream, offset);
        const std::uint16_t length = u16At(stream, offset + 2);
        if (type == 0 && length == 0)
            break; // zero padding after the last substream
        require(offset + 4 + length <= stream.size(), "record past the end of the stream");
        records.push_back({type, offset, stream.mid(offset + 4, length)});
        offset += 4 + length;
    }
    return records;
}

std::vector<QString> sharedStrings(const std::vector<BiffRecord>& records) {
    std::vector<QByteArray> chunks;
    // Collects the SST and the CONTINUE records directly after it. Any other record ends the
    // search, because CONTINUE records elsewhere belong to something else.
    for (const auto& record : records) {
        if (record.type == 0x00FC)
            chunks = {record.data};
        else if (record.type == 0x003C && !chunks.empty())
            chunks.push_back(record.data);
        else if (!chunks.empty())
            break;
    }
    require(!chunks.empty(), "no SST record");
    std::size_t chunk = 0;
    // The SST data starts with two 4-byte counts; the second is the number of distinct strings,
    // which controls the loop below.
    qsizetype at = 8;
    const auto nextChunk = [&] {
        ++chunk;
        require(chunk < chunks.size(), "SST ends inside a string");
        at = 0;
    };
    std::vector<QString> strings;
    for (std::uint32_t i = 0, count = u32At(chunks[0], 4); i < count; ++i) {
        // A string that begins exactly at a record boundary has its full header in the new record,
        // with no extra option byte before it.
        if (at >= chunks[chunk].size())
            nextChunk();
        const std::uint16_t length = u16At(chunks[chunk], at);
        require(at + 3 <= chunks[chunk].size(), "string header split");
        bool wide = chunks[chunk][at + 2] & 1;
        at += 3;
        QString text;
        while (text.size() < length) {
            // When a string is cut, the new record begins with an option byte of its own, so the
            // width can change from one byte to two in the middle of a string.
            if (at >= chunks[chunk].size()) {
                nextChunk();
                wide = chunks[chunk][at++] & 1;
            }
            const QByteArray& data = chunks[chunk];
            if (wide) {
                require(at + 2 <= data.size(), "UTF-16 character split between records");
                text += QChar(u16At(data, at));
                at += 2;
            } else {
                // Without the cast, 0xE7 would be negative where char is signed and would become
                // 0xFFE7.
                text += QChar(static_cast<unsigned char>(data[at++]));
            }
        }
        strings.push_back(text);
    }
    return strings;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    require(file.open(QIODevice::ReadOnly), "cannot open file");
    return file.readAll();
}

} // namespace spreadsheet::test
