#include "protocol/ReedSolomon.h"

#include <array>
#include <cstring>
#include <vector>

namespace protocol::rs {

namespace {

struct Gf {
    std::array<uint8_t, 512> exp{}; // doubled, so that exp[log a + log b] needs no modulo
    std::array<int, 256> log{};

    Gf()
    {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[size_t(i)] = exp[size_t(i + 255)] = uint8_t(x);
            log[size_t(x)] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11d;
        }
        exp[510] = exp[0];
        exp[511] = exp[1];
        log[0] = -1;
    }
    uint8_t mul(uint8_t a, uint8_t b) const { return a && b ? exp[size_t(log[a] + log[b])] : 0; }
    uint8_t div(uint8_t a, uint8_t b) const // b != 0
    {
        return a ? exp[size_t(log[a] - log[b] + 255)] : 0;
    }
    uint8_t pow(int e) const { return exp[size_t(((e % 255) + 255) % 255)]; }
};

const Gf& gf()
{
    static const Gf g;
    return g;
}

// g(x) = (x + a^1)(x + a^2)...(x + a^nroots), lowest coefficient first; g[nroots] = 1.
std::vector<uint8_t> generator(int nroots)
{
    const Gf& f = gf();
    std::vector<uint8_t> g{1};
    for (int i = 1; i <= nroots; ++i) {
        std::vector<uint8_t> next(g.size() + 1, 0);
        const uint8_t root = f.pow(i);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j + 1] ^= g[j];
            next[j] ^= f.mul(g[j], root);
        }
        g = std::move(next);
    }
    return g;
}

} // namespace

void encode(const uint8_t* data, size_t k, uint8_t* parity, int nroots)
{
    const Gf& f = gf();
    const std::vector<uint8_t> g = generator(nroots);
    if (nroots <= 0)
        return;
    const size_t r = size_t(nroots);
    // The remainder of data(x)·x^r divided by g(x), highest coefficient first.
    std::memset(parity, 0, r);
    for (size_t i = 0; i < k; ++i) {
        const uint8_t fb = data[i] ^ parity[0];
        for (size_t j = 0; j + 1 < r; ++j)
            parity[j] = parity[j + 1] ^ f.mul(fb, g[r - 1 - j]);
        parity[r - 1] = f.mul(fb, g[0]);
    }
}

int decode(uint8_t* block, size_t k, int nroots)
{
    const Gf& f = gf();
    const size_t n = k + size_t(nroots);
    const size_t r = size_t(nroots);

    // Syndromes S_j = c(a^(j+1)); block[i] is the coefficient of x^(n-1-i).
    std::vector<uint8_t> s(r, 0);
    bool clean = true;
    for (size_t j = 0; j < r; ++j) {
        const uint8_t a = f.pow(int(j) + 1);
        uint8_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = f.mul(v, a) ^ block[i];
        s[j] = v;
        clean = clean && v == 0;
    }
    if (clean)
        return 0;

    // Berlekamp-Massey: the error locator lambda(x), lowest coefficient first.
    std::vector<uint8_t> lambda(r + 1, 0), prev(r + 1, 0), tmp;
    lambda[0] = prev[0] = 1;
    size_t len = 0, shift = 1;
    uint8_t prevDelta = 1;
    for (size_t step = 0; step < r; ++step) {
        uint8_t delta = s[step];
        for (size_t i = 1; i <= len; ++i)
            delta ^= f.mul(lambda[i], s[step - i]);
        if (delta == 0) {
            ++shift;
            continue;
        }
        const uint8_t scale = f.div(delta, prevDelta);
        tmp = lambda;
        for (size_t i = 0; i + shift <= r; ++i)
            lambda[i + shift] ^= f.mul(scale, prev[i]);
        if (2 * len <= step) {
            len = step + 1 - len;
            prev = tmp;
            prevDelta = delta;
            shift = 1;
        } else {
            ++shift;
        }
    }
    if (2 * len > r)
        return -1;
    for (size_t i = len + 1; i <= r; ++i)
        if (lambda[i] != 0)
            return -1;

    // Chien search over the block's own positions only: a root in the shortened (virtual) part
    // means the block is beyond repair.
    std::vector<size_t> where;
    for (size_t i = 0; i < n; ++i) {
        const int power = int(n - 1 - i);
        uint8_t v = 0;
        for (size_t j = len + 1; j-- > 0;)
            v = f.mul(v, f.pow(-power)) ^ lambda[j];
        if (v == 0)
            where.push_back(i);
    }
    if (where.size() != len)
        return -1;

    // Forney: e = omega(X^-1) / lambda'(X^-1), omega = S·lambda mod x^r.
    std::vector<uint8_t> omega(r, 0);
    for (size_t i = 0; i < r; ++i)
        for (size_t j = 0; j <= len && j <= i; ++j)
            omega[i] ^= f.mul(s[i - j], lambda[j]);
    std::vector<uint8_t> fixed(block, block + n);
    for (size_t i : where) {
        const uint8_t xinv = f.pow(-int(n - 1 - i));
        uint8_t num = 0;
        for (size_t j = r; j-- > 0;)
            num = f.mul(num, xinv) ^ omega[j];
        uint8_t den = 0;
        uint8_t xpow = 1; // xinv^(j-1) for odd j
        for (size_t j = 1; j <= len; j += 2) {
            den ^= f.mul(lambda[j], xpow);
            xpow = f.mul(xpow, f.mul(xinv, xinv));
        }
        if (den == 0 || num == 0)
            return -1;
        fixed[i] ^= f.div(num, den);
    }
    // The result must be a codeword of its own.
    std::vector<uint8_t> parity(r);
    encode(fixed.data(), k, parity.data(), nroots);
    if (std::memcmp(parity.data(), fixed.data() + k, r) != 0)
        return -1;
    std::memcpy(block, fixed.data(), n);
    return int(len);
}

} // namespace protocol::rs
