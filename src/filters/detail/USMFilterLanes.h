// The local contrast blur's vector code. USMFilter.cpp includes this file
// twice, inside a namespace of its own for each instruction set (the AVX2
// one under that target), after the types and helpers it uses and an `Ops`
// with the operations the sets do differently. No include guard for that
// reason.

template <typename V>
[[gnu::always_inline]] inline void load(V& v, const void* from)
{
    std::memcpy(&v, from, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void store(void* to, const V& v)
{
    std::memcpy(to, &v, sizeof v);
}

// lumaUnits of eight neighbouring pixels.
[[gnu::always_inline]] inline void lumaEight(const quint16* r, const quint16* g, const quint16* b, qint32* out)
{
    __m128i low = _mm_set1_epi32(128), high = low;
    const quint16* const planes[3] = {r, g, b};
    const quint16 weights[3] = {13933, 46871, 4732};
#pragma GCC unroll 3
    for (int p = 0; p < 3; ++p) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[p]));
        const __m128i k = _mm_set1_epi16(short(weights[p]));
        const __m128i productLow = _mm_mullo_epi16(s, k), productHigh = _mm_mulhi_epu16(s, k);
        low = _mm_add_epi32(low, _mm_unpacklo_epi16(productLow, productHigh));
        high = _mm_add_epi32(high, _mm_unpackhi_epi16(productLow, productHigh));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srli_epi32(low, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_srli_epi32(high, 8));
}

// lumaUnits of sixteen neighbouring pixels.
[[gnu::always_inline]] inline void lumaSixteen(const quint16* r, const quint16* g, const quint16* b, qint32* out)
{
    U32x8 rLow, rHigh, gLow, gHigh, bLow, bHigh;
    Ops::products(r, 13933, rLow, rHigh);
    Ops::products(g, 46871, gLow, gHigh);
    Ops::products(b, 4732, bLow, bHigh);
    const U32x8 low = (rLow + gLow + bLow + 128u) >> 8;
    const U32x8 high = (rHigh + gHigh + bHigh + 128u) >> 8;
    store(out, __builtin_shufflevector(low, low, 0, 1, 2, 3));
    store(out + 4, __builtin_shufflevector(high, high, 0, 1, 2, 3));
    store(out + 8, __builtin_shufflevector(low, low, 4, 5, 6, 7));
    store(out + 12, __builtin_shufflevector(high, high, 4, 5, 6, 7));
}

// Sums below 2^63 to double, rounded once as a plain conversion rounds:
// each 32-bit half converts exactly through the 2^52 exponent, and their
// sum is the one rounding.
[[gnu::always_inline]] inline void sumsToDoubles(F64x4& out, const U64x4& v)
{
    const quint64 exponent = 0x4330000000000000ull;
    const double offset = 4503599627370496.0;
    const F64x4 high = F64x4((v >> 32) | exponent) - offset;
    const F64x4 low = F64x4((v & 0xffffffffull) | exponent) - offset;
    out = high * 4294967296.0 + low;
}

// Luminance of source row i for columns [s0, s1), into `out`.
[[gnu::always_inline]] inline void stripLuma(const TileBlur& job, int i, int s0, int s1, size_t firstRun, qint32* out)
{
    const quint16* const* rowPlanes = job.planes.data() + size_t(i) * size_t(job.tileColumns) * 3;
    for (size_t k = firstRun; k < job.runs.size() && job.runs[k].first < s1; ++k) {
        const ColumnRun& run = job.runs[k];
        const int a = std::max(run.first, s0), n = std::min(run.first + run.count, s1) - a;
        const quint16* const* p = rowPlanes + run.slot * 3;
        const int x = run.x + (a - run.first) * run.step;
        qint32* to = out + (a - s0);
        if (run.step == 1 && n >= 16) {
            // The last sixteen overlap the ones before rather than leave a
            // tail.
            for (int q = 0;; q += 16) {
                const int at = std::min(q, n - 16);
                lumaSixteen(p[0] + x + at, p[1] + x + at, p[2] + x + at, to + at);
                if (at == n - 16)
                    break;
            }
        } else if (run.step == 1 && n >= 8) {
            lumaEight(p[0] + x, p[1] + x, p[2] + x, to);
            lumaEight(p[0] + x + n - 8, p[1] + x + n - 8, p[2] + x + n - 8, to + n - 8);
        } else {
            for (int q = 0; q < n; ++q) {
                const int xq = x + q * run.step;
                to[q] = qint32(lumaUnits(p[0][xq], p[1][xq], p[2][xq]));
            }
        }
    }
}

// Asks for the source samples of row i of a strip ahead of their use.
[[gnu::always_inline]] inline void prefetchStrip(const TileBlur& job, int i, int s0, int s1, size_t firstRun)
{
    const quint16* const* rowPlanes = job.planes.data() + size_t(i) * size_t(job.tileColumns) * 3;
    for (size_t k = firstRun; k < job.runs.size() && job.runs[k].first < s1; ++k) {
        const ColumnRun& run = job.runs[k];
        const int a = std::max(run.first, s0), b = std::min(run.first + run.count, s1) - 1;
        const quint16* const* p = rowPlanes + run.slot * 3;
        const int xa = run.x + (a - run.first) * run.step, xb = run.x + (b - run.first) * run.step;
        const int low = std::min(xa, xb), high = std::max(xa, xb);
        #pragma GCC unroll 4
        for (int q = 0; q < 3; ++q)
            for (int x = low; x < high + 32; x += 32)
                __builtin_prefetch(p[q] + std::min(x, high));
    }
}

// The tent as running second differences over a line of samples s:
// d += s[i] − 2·s[i−r−1] + s[i−2r−2], t += d; then t is the tent sum
// centred on i − r, with samples before the line counting 0. The three
// phases leave out the terms that lie before the line.

// One row of eight source columns of a strip. The 64-bit lanes take the
// columns in the order kColumnOrder.
template <bool kSecond, bool kThird>
[[gnu::always_inline]] inline void columnStep(const qint32* luma, int i, int r, U64x4 (&d)[2], U64x4 (&t)[2])
{
    I32x8 s;
    load(s, luma + size_t(i) * 8);
    if (kSecond) {
        I32x8 back;
        load(back, luma + size_t(i - r - 1) * 8);
        s -= back + back;
    }
    if (kThird) {
        I32x8 back;
        load(back, luma + size_t(i - 2 * r - 2) * 8);
        s += back;
    }
    U64x4 first, second;
    Ops::widen(s, first, second);
    d[0] += first;
    d[1] += second;
    t[0] += d[0];
    t[1] += d[1];
}

[[gnu::always_inline]] inline void columnStepAt(const qint32* luma, int i, int r, U64x4 (&d)[2], U64x4 (&t)[2])
{
    if (i >= 2 * r + 2)
        columnStep<true, true>(luma, i, r, d, t);
    else if (i >= r + 1)
        columnStep<true, false>(luma, i, r, d, t);
    else
        columnStep<false, false>(luma, i, r, d, t);
}

// Four rows of four lanes into four lanes of four rows.
[[gnu::always_inline]] inline void transpose(const U64x4 (&rows)[4], U64x4 (&columns)[4])
{
    const U64x4 low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 2, 6);
    const U64x4 high01 = __builtin_shufflevector(rows[0], rows[1], 1, 5, 3, 7);
    const U64x4 low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 2, 6);
    const U64x4 high23 = __builtin_shufflevector(rows[2], rows[3], 1, 5, 3, 7);
    columns[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    columns[1] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
    columns[2] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    columns[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}

// Eight source columns of one strip down every source row; output row
// k = i − 2r goes to its band of `vt`, where `vt` is the first column's
// place in band 0. Output rows go four at a time, turned into four-row
// vectors of each column.
[[gnu::always_inline]] inline void columnBlock(const TileBlur& job, const qint32* luma, quint64* vt, size_t bandStride)
{
    const int r = job.r, n = job.height, firstOut = 2 * r;
    U64x4 d[2] = {}, t[2] = {};
    int i = 0;
    for (const int second = std::min(r + 1, firstOut); i < second; ++i)
        columnStep<false, false>(luma, i, r, d, t);
    for (; i < firstOut; ++i)
        columnStep<true, false>(luma, i, r, d, t);
    for (; i + 4 <= n; i += 4) {
        U64x4 rows[2][4];
        #pragma GCC unroll 4
        for (int e = 0; e < 4; ++e) {
            columnStepAt(luma, i + e, r, d, t);
            rows[0][e] = t[0];
            rows[1][e] = t[1];
        }
        const int k = i - firstOut;
        quint64* at = vt + size_t(k / kBand) * bandStride + size_t(k % kBand);
        #pragma GCC unroll 4
        for (int h = 0; h < 2; ++h) {
            U64x4 columns[4];
            transpose(rows[h], columns);
            #pragma GCC unroll 4
            for (int e = 0; e < 4; ++e)
                store(at + kColumnOrder[h][e] * kBand, columns[e]);
        }
    }
    for (; i < n; ++i) {
        columnStepAt(luma, i, r, d, t);
        const int k = i - firstOut;
        quint64* at = vt + size_t(k / kBand) * bandStride + size_t(k % kBand);
        #pragma GCC unroll 4
        for (int h = 0; h < 2; ++h)
            #pragma GCC unroll 4
            for (int e = 0; e < 4; ++e)
                at[kColumnOrder[h][e] * kBand] = t[h][e];
    }
}

// Sixteen output rows of one band along every source column; output column
// c − 2r goes to `blur` (the blurred luminance, one row of `cols` per
// output row).
template <bool kSecond, bool kThird>
[[gnu::always_inline]] inline void bandColumns(const quint64* band, int from, int to, int r, double scale, int cols,
                                               U64x4 (&d)[4], U64x4 (&t)[4], double* blur)
{
    for (int c = from; c < to; ++c) {
        #pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            U64x4 s;
            load(s, band + size_t(c) * kBand + 4 * q);
            if (kSecond) {
                U64x4 back;
                load(back, band + size_t(c - r - 1) * kBand + 4 * q);
                s -= back + back;
            }
            if (kThird) {
                U64x4 back;
                load(back, band + size_t(c - 2 * r - 2) * kBand + 4 * q);
                s += back;
            }
            d[q] += s;
            t[q] += d[q];
        }
        if (c >= 2 * r)
            #pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                F64x4 blurred;
                sumsToDoubles(blurred, t[q]);
                blurred *= scale;
                #pragma GCC unroll 4
                for (int e = 0; e < 4; ++e)
                    blur[size_t(4 * q + e) * size_t(cols) + size_t(c - 2 * r)] = blurred[e];
            }
    }
}

[[gnu::always_inline]] inline void bandRow(const TileBlur& job, const quint64* band, double* blur)
{
    const int r = job.r, n = job.width;
    const int second = std::min(r + 1, n), third = std::min(2 * r + 2, n);
    U64x4 d[4] = {}, t[4] = {};
    bandColumns<false, false>(band, 0, second, r, job.scale, job.cols, d, t, blur);
    bandColumns<true, false>(band, second, third, r, job.scale, job.cols, d, t, blur);
    bandColumns<true, true>(band, third, n, r, job.scale, job.cols, d, t, blur);
}

// Rows [k0, k1) of the output from their band's blurred luminance.
[[gnu::always_inline]] inline void gainRows(const TileBlur& job, const double* blur, int k0, int k1)
{
    const int pad = job.pad, cols = job.cols;
    for (int k = k0; k < k1; ++k) {
        const int y = k - pad;
        const quint16* src[3] = {sampleRow(job.own, 0, y) - pad, sampleRow(job.own, 1, y) - pad,
                                 sampleRow(job.own, 2, y) - pad};
        quint16* dst[3] = {const_cast<quint16*>(sampleRow(job.out, 0, y)) - pad,
                           const_cast<quint16*>(sampleRow(job.out, 1, y)) - pad,
                           const_cast<quint16*>(sampleRow(job.out, 2, y)) - pad};
        const double* blurred = blur + size_t(k - k0) * size_t(cols);
        int c = 0;
        for (; c + 8 <= cols; c += 8) {
            qint32 luma[8];
            lumaEight(src[0] + c, src[1] + c, src[2] + c, luma);
            #pragma GCC unroll 4
            for (int half = 0; half < 8; half += 4) {
                const int at = c + half;
                F64x4 b;
                load(b, blurred + at);
                F64x4 l;
                Ops::toDoubles(luma + half, l);
                l /= 256.0;
                const F64x4 f = ((l - b) * job.strength + l) / l;
                #pragma GCC unroll 4
                for (int p = 0; p < 3; ++p) {
                    F64x4 v;
                    Ops::samplesToDoubles(src[p] + at, v);
                    v *= f;
                    // toSample: NaN and below 0 to 0, above 65535 to 65535,
                    // else truncated.
                    v = F64x4(I64x4(v) & (v > 0.0));
                    v = v < 65535.0 ? v : 65535.0;
                    Ops::storeSamples(dst[p] + at, v);
                }
            }
        }
        for (; c < cols; ++c) {
            const double f = gainFor(blurred[c], lumaUnits(src[0][c], src[1][c], src[2][c]), job.strength);
            for (int p = 0; p < 3; ++p)
                dst[p][c] = toSample(src[p][c] * f);
        }
    }
}

// The whole blur and gain of one tile: luminance strip by strip with the
// column sums of each strip, then band by band the row sums and the gain.
void blurTile(const TileBlur& job)
{
    // The strip's luminance by blocks of eight columns, each block row after
    // row, so the column sums read it in order.
    std::unique_ptr<qint32[]> luma(new qint32[size_t(job.height) * kStrip]);
    const int bands = (job.rows + kBand - 1) / kBand;
    const size_t bandStride = size_t(job.stride) * kBand;
    // Every place is written by the column sums but the rows past the last
    // output row of the last band, which the row sums read and never use.
    std::unique_ptr<quint64[]> vt(new quint64[size_t(bands) * bandStride]);
    if (job.rows % kBand)
        std::fill(vt.get() + size_t(bands - 1) * bandStride, vt.get() + size_t(bands) * bandStride, 0);
    size_t firstRun = 0;
    for (int s0 = 0; s0 < job.width; s0 += kStrip) {
        const int s1 = std::min(s0 + kStrip, job.width);
        const int blocks = (s1 - s0 + 7) / 8;
        while (job.runs[firstRun].first + job.runs[firstRun].count <= s0)
            ++firstRun;
        for (int i = 0; i < job.height; ++i) {
            if (i + kAhead < job.height)
                prefetchStrip(job, i + kAhead, s0, s1, firstRun);
            alignas(32) qint32 row[kStrip];
            stripLuma(job, i, s0, s1, firstRun, row);
            std::fill(row + (s1 - s0), row + blocks * 8, 0);
            for (int b = 0; b < blocks; ++b)
                std::memcpy(luma.get() + (size_t(b) * size_t(job.height) + size_t(i)) * 8, row + 8 * b,
                            8 * sizeof(qint32));
        }
        for (int b = 0; b < blocks; ++b)
            columnBlock(job, luma.get() + size_t(b) * size_t(job.height) * 8, vt.get() + size_t(s0 + 8 * b) * kBand,
                        bandStride);
    }
    std::unique_ptr<double[]> blur(new double[size_t(job.cols) * kBand]);
    for (int k0 = 0; k0 < job.rows; k0 += kBand) {
        bandRow(job, vt.get() + size_t(k0 / kBand) * bandStride, blur.get());
        gainRows(job, blur.get(), k0, std::min(k0 + kBand, job.rows));
    }
}
