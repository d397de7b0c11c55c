/*
 * Appends integers, doubles and raw bytes to one buffer in little-endian order whatever the host's
 * byte order.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <bit>
#include <cstdint>

namespace spreadsheet::detail {

// A growing little-endian byte buffer.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(qsizetype reserve) { data_.reserve(reserve); }

    void u8(std::uint8_t value) { data_.append(static_cast<char>(value)); }
    void u16(std::uint16_t value) { put(qToLittleEndian(value)); }
    void u32(std::uint32_t value) { put(qToLittleEndian(value)); }
    void u64(std::uint64_t value) { put(qToLittleEndian(value)); }
    void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
    void bytes(const QByteArray& value) { data_.append(value); }
    void zeros(qsizetype count) { data_.append(count, '\0'); }

    // Overwrites four bytes already in the buffer without growing it, so position + 4 must be at
    // most size().
    void setU32(qsizetype position, std::uint32_t value) { qToLittleEndian(value, data_.data() + position); }

    qsizetype size() const { return data_.size(); }
    const QByteArray& data() const { return data_; }
    // Moves the buffer out, so call it last.
    QByteArray take() { return std::move(data_); }

private:
    // VALUE must already be in little-endian order, because its bytes are copied as they lie in
    // memory.
    template <typename T> void put(T value) {
        data_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }

    QByteArray data_;
};

} // namespace spreadsheet::detail
