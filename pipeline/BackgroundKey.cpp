#include "pipeline/BackgroundKey.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// The seed's colour may be this much darker in every channel.
constexpr int kBelowSeed = 40;
// Green may be far brighter than the seed's (lighting on a green screen).
constexpr int kGreenAboveSeed = 250;
// Pixels with a red value up to this count as background (black hair, a
// dark shadow); key green has red 0.
constexpr int kDarkestRed = 10;

// The tests, one bit per pixel each: a channel at or above the range's
// lower bound, any channel above its upper bound, red above the darkest.
enum Test { kBlueLow, kGreenLow, kRedLow, kAboveRange, kRed };

void SetBits(uint64_t* row, int x, uint64_t bits)
{
    row[x >> 6] |= bits << (x & 63);
}

// Each test's bit for every pixel of one camera row; the rows start all clear.
void TestRow(const uchar* bgr, int width, const cv::Vec3b& low, const cv::Vec3b& high, uint64_t* const rows[])
{
    int x = 0;
#if CV_SIMD128
    const cv::v_uint8x16 lowB = cv::v_setall_u8(low[0]), lowG = cv::v_setall_u8(low[1]),
                         lowR = cv::v_setall_u8(low[2]);
    const cv::v_uint8x16 highB = cv::v_setall_u8(high[0]), highG = cv::v_setall_u8(high[1]),
                         highR = cv::v_setall_u8(high[2]);
    const cv::v_uint8x16 darkest = cv::v_setall_u8(kDarkestRed), zero = cv::v_setzero_u8();
    // Subtraction saturates at 0: a - b is 0 exactly where a <= b.
    auto zeros = [&](const cv::v_uint8x16& v) { return static_cast<uint64_t>(cv::v_signmask(v == zero)); };
    for (; x + 16 <= width; x += 16) {
        cv::v_uint8x16 b, g, r;
        cv::v_load_deinterleave(bgr + 3 * x, b, g, r);
        SetBits(rows[kBlueLow], x, zeros(lowB - b));
        SetBits(rows[kGreenLow], x, zeros(lowG - g));
        SetBits(rows[kRedLow], x, zeros(lowR - r));
        SetBits(rows[kAboveRange], x, ~zeros((b - highB) | (g - highG) | (r - highR)) & 0xFFFF);
        SetBits(rows[kRed], x, ~zeros(r - darkest) & 0xFFFF);
    }
#endif
    for (; x < width; ++x) {
        const uchar* p = bgr + 3 * x;
        const bool above = p[0] > high[0] || p[1] > high[1] || p[2] > high[2];
        SetBits(rows[kBlueLow], x, p[0] >= low[0]);
        SetBits(rows[kGreenLow], x, p[1] >= low[1]);
        SetBits(rows[kRedLow], x, p[2] >= low[2]);
        SetBits(rows[kAboveRange], x, above);
        SetBits(rows[kRed], x, p[2] > kDarkestRed);
    }
}

// Every set bit spreads `reach` columns either way; `words` is even. Bits
// pushed past the picture's last column only ever echo that column back,
// and are cleared by the caller.
void SpreadAcross(uint64_t* row, int words, int reach)
{
    for (int step = 0; step < reach; ++step) {
#if CV_SIMD128
        // Two words at a time, each with its neighbours' nearest bits.
        cv::v_uint64x2 previous = cv::v_setzero_u64();
        for (int w = 0; w < words; w += 2) {
            const cv::v_uint64x2 here = cv::v_load(row + w);
            const cv::v_uint64x2 next = w + 2 < words ? cv::v_load(row + w + 2) : cv::v_setzero_u64();
            const cv::v_uint64x2 left = cv::v_extract<1>(previous, here), right = cv::v_extract<1>(here, next);
            cv::v_store(row + w, here | cv::v_shl<1>(here) | cv::v_shr<63>(left) | cv::v_shr<1>(here) |
                                     cv::v_shl<63>(right));
            previous = here;
        }
#else
        uint64_t previous = 0;
        for (int w = 0; w < words; ++w) {
            const uint64_t here = row[w], next = w + 1 < words ? row[w + 1] : 0;
            row[w] = here | (here << 1) | (previous >> 63) | (here >> 1) | (next << 63);
            previous = here;
        }
#endif
    }
}

void ClearBits(uint64_t* row, int start, int end)
{
    for (int x = start; x < end;) {
        const int w = x >> 6, from = x & 63, to = std::min(64, from + (end - x));
        const uint64_t bits = (to == 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1) & (~uint64_t(0) << from);
        row[w] &= ~bits;
        x += to - from;
    }
}

// Each byte of a word: the bits of a byte, one to a byte.
struct ByteSpread {
    uint64_t of[256];
    ByteSpread()
    {
        for (int bits = 0; bits < 256; ++bits) {
            uchar bytes[8];
            for (int i = 0; i < 8; ++i)
                bytes[i] = (bits >> i) & 1;
            std::memcpy(&of[bits], bytes, 8);
        }
    }
};
const ByteSpread kByteSpread;

cv::Vec3b DilatedAt(const cv::Mat& camera, cv::Point at, int reach)
{
    cv::Vec3b largest(0, 0, 0);
    for (int y = std::max(0, at.y - reach); y <= std::min(camera.rows - 1, at.y + reach); ++y)
        for (int x = std::max(0, at.x - reach); x <= std::min(camera.cols - 1, at.x + reach); ++x)
            for (int c = 0; c < 3; ++c)
                largest[c] = std::max(largest[c], camera.at<cv::Vec3b>(y, x)[c]);
    return largest;
}

} // namespace

bool BackgroundKey::Key(const cv::Mat& camera, int colorDiff, int stepCount)
{
    const int width = camera.cols, height = camera.rows;
    const cv::Point seed(width / 2, 4);
    if (height <= seed.y || colorDiff < 0)
        return false;
    // A square larger than the picture takes in nothing more.
    const int reach = std::min(std::max(stepCount, 0), std::max(width, height));

    const cv::Vec3b seedColour = DilatedAt(camera, seed, reach);
    // A tolerance beyond 255 takes in every brighter value, as 255 does.
    const int aboveSeed[3] = {std::min(colorDiff, 255), kGreenAboveSeed, std::min(colorDiff, 255)};
    cv::Vec3b low, high;
    for (int c = 0; c < 3; ++c) {
        low[c] = static_cast<uchar>(std::max(0, seedColour[c] - kBelowSeed));
        high[c] = static_cast<uchar>(std::min(255, seedColour[c] + aboveSeed[c]));
    }

    static_assert(kRed + 1 == kTests, "one bit row per test");
    // One column more than the picture, and an even count for the spreading.
    words = (width / 64 + 2) & ~1;
    const size_t size = static_cast<size_t>(words) * height;
    for (std::vector<uint64_t>& test : tests)
        test.assign(size, 0);
    inRange.resize(size);
    silhouette.resize(size);

    for (int y = 0; y < height; ++y) {
        uint64_t* rows[kTests];
        for (int t = 0; t < kTests; ++t)
            rows[t] = tests[t].data() + static_cast<size_t>(y) * words;
        TestRow(camera.ptr<uchar>(y), width, low, high, rows);
        for (uint64_t* row : rows)
            SpreadAcross(row, words, reach);
    }

    // Spread down the rows, then the verdicts, cut at the picture's last column.
    std::vector<uint64_t> picture(words, 0);
    for (int x = 0; x < width; x += 64)
        picture[x >> 6] = width - x >= 64 ? ~uint64_t(0) : (uint64_t(1) << (width - x)) - 1;
    const uint64_t* blueLow = tests[kBlueLow].data();
    const uint64_t* greenLow = tests[kGreenLow].data();
    const uint64_t* redLow = tests[kRedLow].data();
    const uint64_t* aboveRange = tests[kAboveRange].data();
    const uint64_t* red = tests[kRed].data();
    for (int y = 0; y < height; ++y) {
        const size_t top = static_cast<size_t>(std::max(0, y - reach)) * words;
        const size_t bottom = static_cast<size_t>(std::min(height - 1, y + reach)) * words;
        uint64_t* inRangeRow = inRange.data() + static_cast<size_t>(y) * words;
        uint64_t* silhouetteRow = silhouette.data() + static_cast<size_t>(y) * words;
        for (int w = 0; w < words; ++w) {
            uint64_t b = 0, g = 0, r = 0, above = 0, reddish = 0;
            for (size_t at = top + w; at <= bottom + w; at += words) {
                b |= blueLow[at];
                g |= greenLow[at];
                r |= redLow[at];
                above |= aboveRange[at];
                reddish |= red[at];
            }
            inRangeRow[w] = b & g & r & ~above & picture[w];
            silhouetteRow[w] = reddish & picture[w];
        }
    }

    FindRuns(height);
    FillBackground(seed);
    return true;
}

void BackgroundKey::FindRuns(int height)
{
    runs.clear();
    rowRuns.resize(height + 1);
    for (int y = 0; y < height; ++y) {
        rowRuns[y] = static_cast<int>(runs.size());
        const uint64_t* row = inRange.data() + static_cast<size_t>(y) * words;
        // A bit set where a run starts or ends (the column after its last);
        // the row's last word is never full, so every run ends within it.
        uint64_t previous = 0;
        int start = 0;
        bool inside = false;
        for (int w = 0; w < words; ++w) {
            uint64_t edges = row[w] ^ ((row[w] << 1) | (previous >> 63));
            previous = row[w];
            while (edges) {
                const int x = w * 64 + __builtin_ctzll(edges);
                edges &= edges - 1;
                if (inside)
                    runs.push_back({start, x});
                start = x;
                inside = !inside;
            }
        }
    }
    rowRuns[height] = static_cast<int>(runs.size());
}

int BackgroundKey::Root(int run)
{
    while (parent[run] != run) {
        parent[run] = parent[parent[run]];
        run = parent[run];
    }
    return run;
}

void BackgroundKey::FillBackground(cv::Point seed)
{
    const int height = static_cast<int>(rowRuns.size()) - 1;
    parent.resize(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Runs of neighbouring rows that share a column are 4-connected. Each
    // region's root is its earliest run; a run of this row joins a region
    // for the first time when it meets the first run above it.
    for (int y = 1; y < height; ++y) {
        int above = rowRuns[y - 1], here = rowRuns[y];
        int aboveRoot = -1, hereRoot = -1; // -1: not looked up yet
        while (above < rowRuns[y] && here < rowRuns[y + 1]) {
            const Run& a = runs[above];
            const Run& h = runs[here];
            if (a.start < h.end && h.start < a.end) {
                aboveRoot = Root(aboveRoot < 0 ? above : aboveRoot);
                if (hereRoot < 0) {
                    parent[here] = aboveRoot;
                    hereRoot = aboveRoot;
                } else {
                    hereRoot = Root(hereRoot);
                    if (hereRoot != aboveRoot) {
                        parent[std::max(hereRoot, aboveRoot)] = std::min(hereRoot, aboveRoot);
                        hereRoot = aboveRoot = std::min(hereRoot, aboveRoot);
                    }
                }
            }
            if (a.end < h.end) {
                ++above;
                aboveRoot = -1;
            } else {
                ++here;
                hereRoot = -1;
            }
        }
    }
    // The seed always lies within its own range, so a run holds it.
    int seedRun = rowRuns[seed.y];
    while (runs[seedRun].end <= seed.x)
        ++seedRun;
    const int root = Root(seedRun);
    // A run's parent is an earlier run of its region, so one pass in order
    // settles every run.
    background.resize(runs.size());
    for (int y = 0; y < height; ++y) {
        uint64_t* row = silhouette.data() + static_cast<size_t>(y) * words;
        for (int i = rowRuns[y]; i < rowRuns[y + 1]; ++i) {
            background[i] = parent[i] == i ? i == root : background[parent[i]];
            if (background[i])
                ClearBits(row, runs[i].start, runs[i].end);
        }
    }
}

void BackgroundKey::SilhouetteRow(int y, int from, int to, uchar* out) const
{
    const uint64_t* row = silhouette.data() + static_cast<size_t>(y) * words;
    for (int x = from; x < to;) {
        const uint64_t bits = row[x >> 6] >> (x & 63);
        if ((x & 7) == 0 && x + 8 <= to) {
            std::memcpy(out + x, &kByteSpread.of[bits & 0xFF], 8);
            x += 8;
        } else {
            out[x++] = bits & 1;
        }
    }
}

cv::Rect BackgroundKey::SilhouetteBounds(int from, int to) const
{
    if (from >= to)
        return cv::Rect();
    // The columns asked for, word by word, and which of them hold a pixel.
    const int first = from >> 6, last = (to - 1) >> 6;
    std::vector<uint64_t> asked(last - first + 1, ~uint64_t(0)), held(asked.size(), 0);
    asked.front() &= ~uint64_t(0) << (from & 63);
    asked.back() &= ~uint64_t(0) >> (63 - ((to - 1) & 63));
    const int height = static_cast<int>(silhouette.size() / words);
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint64_t* row = silhouette.data() + static_cast<size_t>(y) * words + first;
        uint64_t any = 0;
        for (size_t w = 0; w < asked.size(); ++w) {
            const uint64_t bits = row[w] & asked[w];
            held[w] |= bits;
            any |= bits;
        }
        if (any) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0)
        return cv::Rect();
    size_t left = 0, right = held.size() - 1;
    while (!held[left])
        ++left;
    while (!held[right])
        --right;
    const int x0 = (first + static_cast<int>(left)) * 64 + __builtin_ctzll(held[left]);
    const int x1 = (first + static_cast<int>(right)) * 64 + 63 - __builtin_clzll(held[right]);
    return cv::Rect(x0, top, x1 - x0 + 1, bottom - top + 1);
}
