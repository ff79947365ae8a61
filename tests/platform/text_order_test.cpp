// The text order's sort keys: the same rows against our native service and
// against the platform's own under Wine. The expected keys are the ones the
// platform's service gives under Wine (US English); the native service
// claims no more than these rows show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_order.h"
#include "conformance.h"

namespace {

using Bytes = std::vector<BYTE>;

HRESULT KeyOf(const std::u16string& text, Bytes* key) {
    UINT size = 0;
    const auto* units = reinterpret_cast<const OLECHAR*>(text.data());
    const UINT length = static_cast<UINT>(text.size());
    HRESULT hr = platform::TextSortKey(units, length, nullptr, 0, &size);
    if (hr != S_FALSE && hr != S_OK) return hr;
    key->assign(size, 0xCC);
    hr = platform::TextSortKey(units, length, key->data(), size, &size);
    key->resize(size);
    return hr;
}

struct Row {
    const char16_t* text;
    size_t length;  // text may hold NUL
    Bytes key;
};

const Row kRows[] = {
    {u"ab", 2, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0}},
    {u"AB", 2, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0}},
    {u"a", 1, {0x0e, 0x02, 1, 1, 1, 1, 0}},
    {u"a b", 3, {0x0e, 0x02, 0x07, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0}},
    {u"a-b", 3, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0xff, 0xfe, 0x82, 0x12, 0}},
    {u"a'b", 3, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0xff, 0xfe, 0x80, 0x12, 0}},
    {u"-ab", 3, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0xff, 0xff, 0x82, 0x12, 0}},
    {u"ab-", 3, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0xff, 0xfd, 0x82, 0x12, 0}},
    {u"a--b", 4, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0xff, 0xfe, 0x82, 0x12, 0xff, 0xfe, 0x82, 0x12, 0}},
    {u"a\0b", 3, {0x0e, 0x02, 0x0e, 0x09, 1, 1, 1, 1, 0}},
    {u"\x01", 1, {1, 1, 1, 1, 0xff, 0xff, 0x03, 0x12, 0}},
    {u"\t~", 2, {0x07, 0x05, 0x07, 0x50, 1, 1, 1, 1, 0}},
    {u"09+<", 4, {0x0d, 0x03, 0x0d, 0x2a, 0x08, 0x03, 0x08, 0x0e, 1, 1, 1, 1, 0}},
    {u"", 0, {}},
};

TEST(TextOrder, KeysAsTheLocaleServiceGivesThem) {
    for (const Row& row : kRows) {
        Bytes key;
        EXPECT_EQ(KeyOf(std::u16string(row.text, row.length), &key), S_OK);
        EXPECT_EQ(key, row.key) << "row of length " << row.length << ": " << static_cast<int>(row.text[0]);
    }
}

TEST(TextOrder, HyphenPositionCountsPrimaryWeightsBefore) {
    std::u16string text(301, u'a');
    text[300] = u'-';
    Bytes key;
    ASSERT_EQ(KeyOf(text, &key), S_OK);
    ASSERT_EQ(key.size(), 609u);
    const Bytes tail(key.end() - 5, key.end());
    EXPECT_EQ(tail, (Bytes{0xfe, 0xd3, 0x82, 0x12, 0}));
}

TEST(TextOrder, TooSmallABufferWritesNothingAndTellsTheSize) {
    BYTE key[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    UINT size = 0;
    EXPECT_EQ(platform::TextSortKey(reinterpret_cast<const OLECHAR*>(u"abc"), 3, key, 4, &size), S_FALSE);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(key[0], 0xAA);
    EXPECT_EQ(platform::TextSortKey(reinterpret_cast<const OLECHAR*>(u"abc"), 3, key, 4, nullptr), E_POINTER);
}

// Outside ASCII the native service has no measured keys and says so; the
// platform's own orders an accented letter after its base letter, before
// the next.
TEST(TextOrder, BeyondAsciiOnlyThePlatformAnswers) {
    Bytes e, accented, f;
    const HRESULT hr = KeyOf(u"\u00e9", &accented);
#ifdef _WIN32
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(KeyOf(u"e", &e), S_OK);
    ASSERT_EQ(KeyOf(u"f", &f), S_OK);
    EXPECT_LT(e, accented);
    EXPECT_LT(accented, f);
#else
    EXPECT_EQ(hr, E_NOTIMPL);
    (void)e;
    (void)f;
#endif
}

}  // namespace
