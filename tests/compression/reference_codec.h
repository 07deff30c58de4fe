#pragma once
// A plain, slow transcription of the block format's writer and reader
// algorithms, written field by field with 32-bit tables as the format
// describes them. The production codec must agree with it byte for byte and
// result for result; it shares no code with the codec under test.

#include <cstdint>
#include <vector>

namespace codec_test {

// Result 0/1/4 as EncodeStream; on 0, stream holds the bytes.
int ReferenceEncode(const uint8_t* source, uint16_t length, uint16_t capacity,
                    std::vector<uint8_t>& stream);

// Result 0/1/3 as DecodeStream; on 0, output holds the bytes.
int ReferenceDecode(const uint8_t* stream, uint16_t length, uint16_t capacity,
                    std::vector<uint8_t>& output);

}  // namespace codec_test
