/*
 * Wraps a byte pattern in a compound file and reads it back with the separate reader from
 * xlsreader. The sizes lie on both sides of the points where the layout changes: the mini stream
 * cutoff, a second FAT sector, and the first and second DIFAT sector. The last test looks at raw
 * directory fields instead.
 */
#include "spreadsheet/compoundfile.h"

#include "xlsreader.h"

#include <gtest/gtest.h>

namespace spreadsheet {
namespace {

QByteArray patterned(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    // Steps of 7 alone repeat after 256 bytes and would make 512-byte sectors identical. The i /
    // 251 term shifts them: byte 0 is 0 but byte 512 is 2, so swapped neighbouring sectors are
    // noticed.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

constexpr qsizetype sector = 512;
// One FAT sector maps 128 sectors; the header lists 109 FAT sectors, each DIFAT sector 127 more.
// The largest stream the header's list covers leaves room for the directory and the FAT itself.
constexpr qsizetype largestWithoutDifat = (109 * 128 - 1 - 109) * sector;

struct StreamCase {
    const char* why;
    qsizetype size;
    std::uint32_t difatSectors;
};

class CompoundFileTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CompoundFileTest, StreamReadsBackWholeAndPaddedToTheMiniStreamCutoff) {
    const QByteArray stream = patterned(GetParam().size);
    const QByteArray file = detail::compoundFile("Workbook", stream);

    EXPECT_EQ(file.size() % sector, 0);
    EXPECT_EQ(test::u32At(file, 0x48), GetParam().difatSectors);
    const QByteArray read = test::compoundStream(file, "Workbook");
    // A stream below the cutoff is filled up with zeros, 4095 bytes becoming 4096, which keeps it
    // in ordinary sectors.
    const qsizetype expectedSize = std::max(stream.size(), detail::miniStreamCutoff);
    ASSERT_EQ(read.size(), expectedSize);
    EXPECT_EQ(read.left(stream.size()), stream);
    EXPECT_EQ(read.mid(stream.size()), QByteArray(expectedSize - stream.size(), '\0'));
}

// The last case needs 239 FAT sectors: 109 fit in the header, and the other 130 are more than the
// 127 one DIFAT sector holds.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CompoundFileTest,
    ::testing::Values(StreamCase{"empty", 0, 0}, StreamCase{"small", 100, 0},
                      StreamCase{"just under the cutoff", 4095, 0}, StreamCase{"cutoff", 4096, 0},
                      StreamCase{"part of a sector over", 4097, 0},
                      StreamCase{"more than one FAT sector", 128 * sector + 1, 0},
                      StreamCase{"largest without DIFAT", largestWithoutDifat, 0},
                      StreamCase{"needs a DIFAT sector", largestWithoutDifat + 1, 1},
                      StreamCase{"needs two DIFAT sectors", largestWithoutDifat + 128 * 128 * sector, 2}));

TEST(CompoundFileTest, RootEntryHasNoMiniStream) {
    const QByteArray file = detail::compoundFile("Workbook", patterned(5000));
    // Sector numbers count from the end of the header, so sector 0 starts at byte 512.
    const qsizetype directory = sector * (1 + test::u32At(file, 0x30));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + directory), 10),
              "Root Entry");
    EXPECT_EQ(file[directory + 0x42], 5);
    EXPECT_EQ(test::u32At(file, directory + 0x74), 0xFFFFFFFEu);
    EXPECT_EQ(test::u32At(file, directory + 0x78), 0u);
    EXPECT_EQ(test::u32At(file, 0x3C), 0xFFFFFFFEu); // no mini FAT
}

} // namespace
} // namespace spreadsheet
