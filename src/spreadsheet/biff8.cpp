#include "spreadsheet/biff8.h"

#include "spreadsheet/bytes.h"
#include "spreadsheet/cells.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <vector>

namespace spreadsheet::detail {

namespace {

namespace record {
constexpr std::uint16_t bof = 0x0809;
constexpr std::uint16_t eof = 0x000A;
constexpr std::uint16_t codePage = 0x0042;
constexpr std::uint16_t window1 = 0x003D;
constexpr std::uint16_t dateMode = 0x0022;
constexpr std::uint16_t font = 0x0031;
constexpr std::uint16_t format = 0x041E;
constexpr std::uint16_t xf = 0x00E0;
constexpr std::uint16_t style = 0x0293;
constexpr std::uint16_t boundSheet = 0x0085;
constexpr std::uint16_t sst = 0x00FC;
constexpr std::uint16_t continuation = 0x003C;
constexpr std::uint16_t extSst = 0x00FF;
constexpr std::uint16_t colInfo = 0x007D;
constexpr std::uint16_t dimensions = 0x0200;
constexpr std::uint16_t window2 = 0x023E;
constexpr std::uint16_t number = 0x0203;
constexpr std::uint16_t labelSst = 0x00FD;
constexpr std::uint16_t blank = 0x0201;
} // namespace record

constexpr std::uint16_t globalsSubstream = 0x0005;
constexpr std::uint16_t worksheetSubstream = 0x0010;
constexpr std::uint16_t utf16CodePage = 1200;

void beginRecord(Bytes& out, std::uint16_t type, qsizetype length) {
    out.u16(type);
    out.u16(static_cast<std::uint16_t>(length));
}

void writeRecord(Bytes& out, std::uint16_t type, const Bytes& body) {
    Q_ASSERT(body.size() <= maxRecordData);
    beginRecord(out, type, body.size());
    out.bytes(body.data());
}

// Strings are stored with one byte per character when every character fits in Latin-1 (the
// "compressed" form), else as UTF-16LE.
bool needsWideChars(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

QByteArray characters(const QString& text, bool wide) {
    if (!wide)
        return text.toLatin1();
    Bytes out(text.size() * 2);
    for (const QChar c : text)
        out.u16(c.unicode());
    return out.take();
}

enum class LengthField { Byte, Word };

// ShortXLUnicodeString (8-bit length) or XLUnicodeString (16-bit length): the length, an option
// byte, the characters.
void unicodeString(Bytes& out, const QString& text, LengthField length) {
    const bool wide = needsWideChars(text);
    if (length == LengthField::Byte)
        out.u8(static_cast<std::uint8_t>(text.size()));
    else
        out.u16(static_cast<std::uint16_t>(text.size()));
    out.u8(wide ? 1 : 0);
    out.bytes(characters(text, wide));
}

// Distinct texts numbered from 0 in order of first use.
class Numbering {
public:
    std::size_t number(const QString& text) {
        if (const auto it = numbers_.constFind(text); it != numbers_.constEnd())
            return *it;
        numbers_.insert(text, texts_.size());
        texts_.push_back(text);
        return texts_.size() - 1;
    }
    const std::vector<QString>& texts() const { return texts_; }

private:
    QHash<QString, std::size_t> numbers_;
    std::vector<QString> texts_;
};

// Shared strings in order of first use; each text cell refers to one by index.
class StringTable {
public:
    std::uint32_t reference(const QString& text) {
        ++references_;
        return static_cast<std::uint32_t>(strings_.number(text));
    }
    const std::vector<QString>& strings() const { return strings_.texts(); }
    std::uint32_t references() const { return references_; }

private:
    Numbering strings_;
    std::uint32_t references_ = 0;
};

// The workbook's XF records: the 15 built-in style XFs (0-14), the default cell XF (15), the
// bold header (16), then one cell XF per number format code in order of first use, each with a
// FORMAT record numbered from 164, the first number Excel leaves to custom formats.
class CellFormats {
public:
    static constexpr std::uint16_t defaultXf = 15;
    static constexpr std::uint16_t headerXf = 16;
    static constexpr std::uint16_t firstCustomXf = 17;
    static constexpr std::uint16_t firstCustomFormat = 164;

    std::uint16_t xfFor(const QString& code) {
        return code.isEmpty() ? defaultXf : static_cast<std::uint16_t>(firstCustomXf + codes_.number(code));
    }
    const std::vector<QString>& codes() const { return codes_.texts(); }

private:
    Numbering codes_;
};

void writeBof(Bytes& out, std::uint16_t substream) {
    Bytes body;
    body.u16(0x0600); // BIFF8
    body.u16(substream);
    body.u16(0x0DBB); // build
    body.u16(0x07CC); // year
    body.u32(0);      // file history flags
    body.u32(0x06);   // lowest BIFF version that wrote the file
    writeRecord(out, record::bof, body);
}

void writeEof(Bytes& out) {
    beginRecord(out, record::eof, 0);
}

void writeU16Record(Bytes& out, std::uint16_t type, std::uint16_t value) {
    beginRecord(out, type, 2);
    out.u16(value);
}

void writeWindow1(Bytes& out) {
    Bytes body;
    body.u16(0);      // left, in twips
    body.u16(0);      // top
    body.u16(0x4000); // width
    body.u16(0x2000); // height
    body.u16(0x0038); // horizontal and vertical scroll bars, sheet tabs
    body.u16(0);      // active sheet
    body.u16(0);      // first visible tab
    body.u16(1);      // selected tabs
    body.u16(600);    // tab bar width ratio, in thousandths
    writeRecord(out, record::window1, body);
}

void writeFont(Bytes& out, bool bold) {
    Bytes body;
    body.u16(200);    // 10 points, in twips
    body.u16(0);      // not italic, not struck out
    body.u16(0x7FFF); // automatic colour
    body.u16(bold ? 700 : 400);
    body.u16(0); // no super- or subscript
    body.u8(0);  // no underline
    body.u8(0);  // family
    body.u8(0);  // ANSI character set
    body.u8(0);
    unicodeString(body, "Arial", LengthField::Byte);
    writeRecord(out, record::font, body);
}

// Font 4 does not exist in BIFF: the fifth FONT record is font 5, the bold one.
constexpr std::uint16_t boldFont = 5;

void writeFonts(Bytes& out) {
    for (int i = 0; i < 4; ++i)
        writeFont(out, false);
    writeFont(out, true);
}

void writeFormats(Bytes& out, const CellFormats& formats) {
    for (std::size_t i = 0; i < formats.codes().size(); ++i) {
        Bytes body;
        body.u16(static_cast<std::uint16_t>(CellFormats::firstCustomFormat + i));
        unicodeString(body, formats.codes()[i], LengthField::Word);
        writeRecord(out, record::format, body);
    }
}

struct XfSpec {
    std::uint16_t font = 0;
    std::uint16_t format = 0;
    bool style = false;
    // In a cell XF, the attribute groups it sets itself; in a style XF, the groups it leaves out.
    std::uint8_t attributes = 0;
};

constexpr std::uint8_t numberAttribute = 0x04;
constexpr std::uint8_t fontAttribute = 0x08;
constexpr std::uint8_t allButFontAttributes = 0xF4;

void writeXf(Bytes& out, const XfSpec& location) {
    Bytes body;
    body.u16(location.font);
    body.u16(location.format);
    body.u16(location.style ? 0xFFF5 : 0x0001); // locked; style XFs have no parent, cell XFs inherit XF 0
    body.u8(0x20);                          // general horizontal alignment, bottom aligned
    body.u8(0);                             // no rotation
    body.u8(0);                             // no indent, no shrink, context reading order
    body.u8(location.attributes);
    body.u32(0);      // no borders
    body.u32(0);      // no border colours, no fill
    body.u16(0x20C0); // fill colours: system foreground (64) and background (65)
    writeRecord(out, record::xf, body);
}

void writeXfs(Bytes& out, const CellFormats& formats) {
    writeXf(out, {.font = 0, .style = true});
    for (const std::uint16_t font : {1, 1, 2, 2})
        writeXf(out, {.font = font, .style = true, .attributes = allButFontAttributes});
    for (int i = 0; i < 10; ++i)
        writeXf(out, {.font = 0, .style = true, .attributes = allButFontAttributes});
    writeXf(out, {});
    writeXf(out, {.font = boldFont, .attributes = fontAttribute});
    for (std::size_t i = 0; i < formats.codes().size(); ++i)
        writeXf(out, {.format = static_cast<std::uint16_t>(CellFormats::firstCustomFormat + i),
                      .attributes = numberAttribute});
}

void writeNormalStyle(Bytes& out) {
    beginRecord(out, record::style, 4);
    out.u16(0x8000); // built-in style on XF 0
    out.u8(0);       // "Normal"
    out.u8(0xFF);    // no outline level
}

// Writes the SST and its CONTINUE records. A string's length and option byte stay in one record
// with at least its first character; characters that do not fit go on in the next CONTINUE
// record, which starts with the option byte again. A UTF-16 character is never split.
class SharedStringsWriter {
public:
    struct Bucket {
        std::uint32_t streamPosition;
        std::uint16_t recordOffset;
    };

    SharedStringsWriter(Bytes& out, const StringTable& strings)
        : out_(out) {
        chunk_.u32(strings.references());
        chunk_.u32(static_cast<std::uint32_t>(strings.strings().size()));
    }

    void add(const QString& text, bool startsBucket) {
        const bool wide = needsWideChars(text);
        const qsizetype charSize = wide ? 2 : 1;
        const QByteArray chars = characters(text, wide);
        if (room() < 3 + charSize)
            flush();
        if (startsBucket)
            buckets_.push_back({static_cast<std::uint32_t>(out_.size() + 4 + chunk_.size()),
                                static_cast<std::uint16_t>(4 + chunk_.size())});
        chunk_.u16(static_cast<std::uint16_t>(text.size()));
        chunk_.u8(wide ? 1 : 0);
        for (qsizetype written = 0; written < chars.size();) {
            const qsizetype count = std::min(room() / charSize * charSize, chars.size() - written);
            if (count == 0) {
                flush();
                chunk_.u8(wide ? 1 : 0);
                continue;
            }
            chunk_.bytes(chars.mid(written, count));
            written += count;
        }
    }

    std::vector<Bucket> finish() {
        flush();
        return std::move(buckets_);
    }

private:
    qsizetype room() const { return maxRecordData - chunk_.size(); }

    void flush() {
        writeRecord(out_, type_, chunk_);
        chunk_ = Bytes();
        type_ = record::continuation;
    }

    Bytes& out_;
    Bytes chunk_;
    std::uint16_t type_ = record::sst;
    std::vector<Bucket> buckets_;
};

void writeSharedStrings(Bytes& out, const StringTable& strings) {
    // EXTSST indexes every stringsPerBucket-th string; at most 128 buckets keep it in one record.
    const auto count = static_cast<qsizetype>(strings.strings().size());
    const qsizetype stringsPerBucket = std::max<qsizetype>(8, (count + 127) / 128);
    SharedStringsWriter writer(out, strings);
    for (qsizetype i = 0; i < count; ++i)
        writer.add(strings.strings()[static_cast<std::size_t>(i)], i % stringsPerBucket == 0);
    const auto buckets = writer.finish();

    Bytes body;
    body.u16(static_cast<std::uint16_t>(stringsPerBucket));
    for (const auto& bucket : buckets) {
        body.u32(bucket.streamPosition);
        body.u16(bucket.recordOffset);
        body.u16(0);
    }
    writeRecord(out, record::extSst, body);
}

// Column widths are stored in 1/256 of the width of the digit zero and include the cell's
// padding of 5 pixels, about 0.71 digit of the default font.
std::uint16_t storedWidth(double characters) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(characters + 5.0 / 7.0, 0.0, 255.0) * 256));
}

void writeColumnWidths(Bytes& out, const Table& table) {
    for (int column = 0; column < columnCount(table); ++column) {
        const auto& width = table.columns[static_cast<std::size_t>(column)].width;
        if (!width)
            continue;
        beginRecord(out, record::colInfo, 12);
        out.u16(static_cast<std::uint16_t>(column));
        out.u16(static_cast<std::uint16_t>(column));
        out.u16(storedWidth(*width));
        out.u16(CellFormats::defaultXf);
        out.u16(0); // visible, no outline
        out.u16(0);
    }
}

void writeDimensions(Bytes& out, const Table& table) {
    const bool hasCells = columnCount(table) > 0;
    beginRecord(out, record::dimensions, 14);
    out.u32(0);
    out.u32(hasCells ? static_cast<std::uint32_t>(table.rows.size() + 1) : 0); // one past the last row
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(columnCount(table))); // one past the last column
    out.u16(0);
}

void writeWindow2(Bytes& out, bool active) {
    // Grid lines, headings, zero values, default grid colour, outline symbols; the first sheet is
    // the selected and displayed one.
    beginRecord(out, record::window2, 18);
    out.u16(active ? 0x06B6 : 0x00B6);
    out.u16(0);  // top row
    out.u16(0);  // left column
    out.u16(64); // grid colour: system window text
    out.u16(0);
    out.u16(0); // page break preview zoom: default
    out.u16(0); // normal view zoom: default
    out.u32(0);
}

class CellWriter {
public:
    CellWriter(Bytes& out, StringTable& strings, CellFormats& formats)
        : out_(out)
        , strings_(strings)
        , formats_(formats) {}

    void text(int row, int column, std::uint16_t xf, const QString& text) {
        start(record::labelSst, 10, row, column, xf);
        out_.u32(strings_.reference(text));
    }

    void value(int row, int column, const Column& format, const Cell& cell) {
        const std::uint16_t xf = formats_.xfFor(cellFormat(format, cell));
        if (const auto* number = std::get_if<Number>(&cell))
            writeNumber(row, column, xf, number->value);
        else if (const auto* date = std::get_if<DateTime>(&cell))
            writeNumber(row, column, xf, date->serial);
        else if (const auto* string = std::get_if<Text>(&cell))
            text(row, column, xf, string->value);
        else
            start(record::blank, 6, row, column, xf);
    }

private:
    void start(std::uint16_t type, qsizetype length, int row, int column, std::uint16_t xf) {
        beginRecord(out_, type, length);
        out_.u16(static_cast<std::uint16_t>(row));
        out_.u16(static_cast<std::uint16_t>(column));
        out_.u16(xf);
    }

    void writeNumber(int row, int column, std::uint16_t xf, double value) {
        start(record::number, 14, row, column, xf);
        out_.f64(value);
    }

    Bytes& out_;
    StringTable& strings_;
    CellFormats& formats_;
};

QByteArray worksheet(const Table& table, bool active, StringTable& strings, CellFormats& formats) {
    Bytes out;
    writeBof(out, worksheetSubstream);
    writeColumnWidths(out, table);
    writeDimensions(out, table);
    CellWriter cells(out, strings, formats);
    const std::uint16_t headerXf = table.boldHeader ? CellFormats::headerXf : CellFormats::defaultXf;
    for (int column = 0; column < columnCount(table); ++column)
        if (const QString& caption = table.columns[static_cast<std::size_t>(column)].caption;
            !caption.isEmpty())
            cells.text(0, column, headerXf, caption);
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        for (int column = 0; column < columnCount(table); ++column) {
            const auto c = static_cast<std::size_t>(column);
            cells.value(static_cast<int>(row + 1), column, table.columns[c], toCell(valueAt(table, row, c)));
        }
    writeWindow2(out, active);
    writeEof(out);
    return out.take();
}

// The globals substream; SHEETPOSITIONS receives where each BOUNDSHEET8 keeps its sheet's
// stream offset, to be filled in once the globals' length is known.
Bytes globals(std::span<const Table> tables, const StringTable& strings, const CellFormats& formats,
              std::vector<qsizetype>& sheetPositions) {
    Bytes out;
    writeBof(out, globalsSubstream);
    writeU16Record(out, record::codePage, utf16CodePage);
    writeWindow1(out);
    writeU16Record(out, record::dateMode, 0); // 1900 date system
    writeFonts(out);
    writeFormats(out, formats);
    writeXfs(out, formats);
    writeNormalStyle(out);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        Bytes body;
        body.u32(0); // stream offset of the sheet's BOF
        body.u8(0);  // visible
        body.u8(0);  // worksheet
        unicodeString(body, sheetName(tables[i], i), LengthField::Byte);
        sheetPositions.push_back(out.size() + 4);
        writeRecord(out, record::boundSheet, body);
    }
    writeSharedStrings(out, strings);
    writeEof(out);
    return out;
}

} // namespace

QByteArray workbookStream(std::span<const Table> tables) {
    StringTable strings;
    CellFormats formats;
    std::vector<QByteArray> sheets;
    for (std::size_t i = 0; i < tables.size(); ++i)
        sheets.push_back(worksheet(tables[i], i == 0, strings, formats));

    std::vector<qsizetype> sheetPositions;
    Bytes stream = globals(tables, strings, formats, sheetPositions);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        stream.setU32(sheetPositions[i], static_cast<std::uint32_t>(stream.size()));
        stream.bytes(sheets[i]);
    }
    return stream.take();
}

} // namespace spreadsheet::detail
