#!/usr/bin/env python3
"""Expected perceptual hashes for capture_hash_test.cpp, computed independently.

Plain Python, no third-party modules. For each named 32 x 32 grey input (made
by the same integer formulas as the C++ test) it prints the 16-digit hash:
DCT-II without normalisation over rows then columns, the 8 x 8 lowest
frequencies, the median of the 63 values after the DC term, one bit per
coefficient strictly above the median, bit 63 - k for coefficient k.

Run: python3 tests/unit/capture_phash_reference.py
"""
import math

N = 32


def lcg(seed):
    x = seed
    out = []
    for _ in range(N * N):
        x = (x * 1103515245 + 12345) % 2**31
        out.append((x >> 16) & 255)
    return out


def quadratic():
    return [(m * m * 3 + n * n * 5 + m * n * 7) % 251 for m in range(N) for n in range(N)]


def blocks():
    return [200 if (m // 8 + n // 4) % 3 == 0 else 40 + m + n for m in range(N) for n in range(N)]


def diagonal():
    return [min(255, 4 * (m + 2 * n) % 256) for m in range(N) for n in range(N)]


INPUTS = {
    "lcg1": lcg(1),
    "lcg2": lcg(2),
    "lcg77": lcg(77),
    "quadratic": quadratic(),
    "blocks": blocks(),
    "diagonal": diagonal(),
}


def phash(p):
    cos = [[math.cos(math.pi * f * (2 * i + 1) / 64) for i in range(N)] for f in range(8)]
    rows = [[0.0] * 8 for _ in range(N)]
    for m in range(N):
        for v in range(8):
            s = 0.0
            for n in range(N):
                s += p[m * N + n] * cos[v][n]
            rows[m][v] = s
    coeff = [0.0] * 64
    for u in range(8):
        for v in range(8):
            s = 0.0
            for m in range(N):
                s += cos[u][m] * rows[m][v]
            coeff[u * 8 + v] = s
    median = sorted(coeff[1:])[31]
    h = 0
    for k in range(1, 64):
        if coeff[k] > median:
            h |= 1 << (63 - k)
    return h


if __name__ == "__main__":
    for name, values in INPUTS.items():
        print(f'{name} {phash(values):016x}')
