/*
 * Wraps a single stream in an OLE compound file with 512-byte sectors. Layout first works out how
 * many sectors each part takes, because the header and the FAT hold sector numbers of parts
 * written later. compoundFile then appends header, stream, directory, FAT and DIFAT in the order
 * Layout assumes; changing one order without the other would make the sector numbers point at the
 * wrong data.
 */
#include "spreadsheet/compoundfile.h"

#include "spreadsheet/bytes.h"

#include <vector>

namespace spreadsheet::detail {

namespace {

// The header fills the first 512 bytes and has no number, so sector n starts at byte (n + 1) *
// 512.
constexpr qsizetype sectorSize = 512;
constexpr quint32 idsPerSector = sectorSize / 4;
constexpr quint32 headerDifatEntries = 109;
constexpr quint32 difatEntriesPerSector = idsPerSector - 1; // the last one links to the next DIFAT sector

constexpr quint32 difatSect = 0xFFFFFFFC;
constexpr quint32 fatSect = 0xFFFFFFFD;
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 freeSect = 0xFFFFFFFF;
constexpr quint32 noStream = 0xFFFFFFFF;

constexpr std::uint8_t storageRoot = 5;
constexpr std::uint8_t streamObject = 2;
constexpr std::uint8_t black = 1;

// Rounds up: 513 bytes need 2 sectors of 512, and 1024 bytes also need 2.
quint32 ceilDiv(quint64 value, quint64 divisor) {
    return static_cast<quint32>((value + divisor - 1) / divisor);
}

// Where each part of the file lies, in sector numbers: the stream, one directory sector, the
// FAT sectors and the DIFAT sectors, in this order.
struct Layout {
    quint32 streamSectors;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;

    explicit Layout(qsizetype streamSize)
        : streamSectors(ceilDiv(static_cast<quint64>(streamSize), sectorSize)) {
        // The FAT must also map its own sectors and the DIFAT's: grow both until they cover all.
        for (;;) {
            // total() uses the counts from the previous pass. With 127 stream sectors the first
            // pass sees 128 sectors and asks for 1 FAT sector, the second sees 129 and asks for 2,
            // and the third sees 130, still 2, and stops. The counts never shrink between passes.
            const quint32 fat = ceilDiv(total(), idsPerSector);
            // The header lists the first 109 FAT sectors; the 110th brings in one DIFAT sector.
            const quint32 difat =
                fat > headerDifatEntries ? ceilDiv(fat - headerDifatEntries, difatEntriesPerSector) : 0;
            if (fat == fatSectors && difat == difatSectors)
                break;
            fatSectors = fat;
            difatSectors = difat;
        }
    }

    quint32 directory() const { return streamSectors; }
    quint32 firstFat() const { return directory() + 1; }
    quint32 firstDifat() const { return firstFat() + fatSectors; }
    quint32 total() const { return firstDifat() + difatSectors; }
};

// Each entry holds the number of the sector that follows its own in the chain, or a marker. A
// stream of 8 sectors gives 1, 2, ... 7, endOfChain. Entries past the last sector of the file stay
// freeSect.
std::vector<quint32> fatEntries(const Layout& layout) {
    std::vector<quint32> fat(static_cast<std::size_t>(layout.fatSectors) * idsPerSector, freeSect);
    for (quint32 sector = 0; sector < layout.streamSectors; ++sector)
        fat[sector] = sector + 1 < layout.streamSectors ? sector + 1 : endOfChain;
    fat[layout.directory()] = endOfChain;
    for (quint32 i = 0; i < layout.fatSectors; ++i)
        fat[layout.firstFat() + i] = fatSect;
    for (quint32 i = 0; i < layout.difatSectors; ++i)
        fat[layout.firstDifat() + i] = difatSect;
    return fat;
}

// The fields before the DIFAT list take 76 bytes and its 109 entries 436, which together make
// exactly 512.
void writeHeader(Bytes& out, const Layout& layout) {
    out.bytes(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.zeros(16);   // CLSID
    out.u16(0x003E); // minor version
    out.u16(0x0003); // major version 3: 512-byte sectors
    out.u16(0xFFFE); // little-endian
    out.u16(9);      // sector shift: 2^9 = 512
    out.u16(6);      // mini sector shift: 2^6 = 64
    out.zeros(6);    // reserved
    out.u32(0);      // directory sectors (always 0 in version 3)
    out.u32(layout.fatSectors);
    out.u32(layout.directory());
    out.u32(0); // transaction signature
    out.u32(miniStreamCutoff);
    out.u32(endOfChain); // no mini FAT
    out.u32(0);
    out.u32(layout.difatSectors ? layout.firstDifat() : endOfChain);
    out.u32(layout.difatSectors);
    for (quint32 i = 0; i < headerDifatEntries; ++i)
        out.u32(i < layout.fatSectors ? layout.firstFat() + i : freeSect);
}

struct DirectoryEntry {
    QString name;
    std::uint8_t type = 0;
    quint32 child = noStream;
    quint32 start = endOfChain;
    quint64 size = 0;
};

// Writes exactly 128 bytes, so four entries fill one sector. The name may have at most 31 UTF-16
// units, as its 64-byte field also holds the terminating zero.
void writeEntry(Bytes& out, const DirectoryEntry& entry) {
    const qsizetype nameStart = out.size();
    for (const QChar c : entry.name)
        out.u16(c.unicode());
    if (!entry.name.isEmpty())
        out.u16(0);
    out.zeros(64 - (out.size() - nameStart));
    // The length is in bytes and counts the terminator: 8 characters give 18.
    out.u16(entry.name.isEmpty() ? 0 : static_cast<std::uint16_t>((entry.name.size() + 1) * 2));
    out.u8(entry.type);
    out.u8(entry.type ? black : 0);
    out.u32(noStream); // left sibling
    out.u32(noStream); // right sibling
    out.u32(entry.child);
    out.zeros(16); // CLSID
    out.u32(0);    // state bits
    out.zeros(16); // creation and modification times
    out.u32(entry.type ? entry.start : 0);
    out.u64(entry.size);
}

// The root's child is the index of the stream's entry, 1, and the stream starts at sector 0. Two
// empty entries complete the single directory sector that Layout reserves.
void writeDirectory(Bytes& out, const QString& streamName, qsizetype streamSize) {
    writeEntry(out, {.name = "Root Entry", .type = storageRoot, .child = 1, .start = endOfChain, .size = 0});
    writeEntry(out, {.name = streamName,
                     .type = streamObject,
                     .child = noStream,
                     .start = 0,
                     .size = static_cast<quint64>(streamSize)});
    writeEntry(out, {});
    writeEntry(out, {});
}

void writeDifat(Bytes& out, const Layout& layout) {
    for (quint32 sector = 0; sector < layout.difatSectors; ++sector) {
        for (quint32 i = 0; i < difatEntriesPerSector; ++i) {
            // The list goes on where the header's stops: DIFAT sector 0 starts with FAT sector
            // 109, sector 1 with 236.
            const quint32 fatIndex = headerDifatEntries + sector * difatEntriesPerSector + i;
            out.u32(fatIndex < layout.fatSectors ? layout.firstFat() + fatIndex : freeSect);
        }
        out.u32(sector + 1 < layout.difatSectors ? layout.firstDifat() + sector + 1 : endOfChain);
    }
}

} // namespace

QByteArray compoundFile(const QString& streamName, QByteArray stream) {
    // Readers look for streams below the cutoff in the mini stream, which is not written here, so
    // a short stream is padded with zeros up to it. The directory records the padded size.
    if (stream.size() < miniStreamCutoff)
        stream.append(miniStreamCutoff - stream.size(), '\0');
    const Layout layout(stream.size());
    Bytes out(sectorSize * (1 + static_cast<qsizetype>(layout.total())));
    writeHeader(out, layout);
    out.bytes(stream);
    // Fills the last stream sector so that the directory starts on a sector boundary; adds nothing
    // when the size is already a multiple of 512.
    out.zeros(static_cast<qsizetype>(layout.streamSectors) * sectorSize - stream.size());
    writeDirectory(out, streamName, stream.size());
    for (const quint32 entry : fatEntries(layout))
        out.u32(entry);
    writeDifat(out, layout);
    return out.take();
}

} // namespace spreadsheet::detail
