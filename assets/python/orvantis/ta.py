"""Technical analysis for Orvantis Python scripts.

The functions follow the same rules as the built-in indicators: averages are
seeded with the simple average of the first full window (EMA and RMA too), a
NaN in a window makes that bar NaN, and a window needs `length` values. Sums
run from the newest value back, as the built-in indicators take them, so the
results are the same to the last bit.
"""

import math

nan = float("nan")


def _values(x):
    if hasattr(x, "tolist"):
        x = x.tolist()
    return [nan if e is None else float(e) for e in x]


def _window_sum(x, i, length):
    s = -0.0
    for k in range(i, i - length, -1):
        s += x[k]
    return s


def sma(src, length):
    x = _values(src)
    out = [nan] * len(x)
    if length < 1:
        return out
    for i in range(length - 1, len(x)):
        out[i] = _window_sum(x, i, length) / float(length)
    return out


def _smooth(x, length, alpha):
    out = [nan] * len(x)
    prev = nan
    for i in range(len(x)):
        if prev != prev:
            r = _window_sum(x, i, length) / float(length) if i + 1 >= length else nan
        else:
            r = prev * (1.0 - alpha) + x[i] * alpha
        prev = r
        out[i] = r
    return out


def ema(src, length):
    return _smooth(_values(src), length, 2.0 / (length + 1.0))


def rma(src, length):
    return _smooth(_values(src), length, 1.0 / length)


def wma(src, length):
    x = _values(src)
    out = [nan] * len(x)
    for i in range(length - 1, len(x)):
        s = -0.0
        for k in range(length):
            s += float(length - k) * x[i - k]
        out[i] = s / ((1.0 + length) * length * 0.5)
    return out


def vwma(src, volume, length):
    x, v = _values(src), _values(volume)
    p = sma([x[i] * v[i] for i in range(len(x))], length)
    q = sma(v, length)
    return [nan if q[i] == 0 else p[i] / q[i] for i in range(len(x))]


def stdev(src, length):
    x = _values(src)
    m = sma(x, length)
    out = [nan] * len(x)
    for i in range(len(x)):
        if m[i] != m[i]:
            continue
        s = -0.0
        for k in range(i, i - length, -1):
            d = x[k] - m[i]
            if abs(d) <= 1e-10:
                d = 0.0
            s += d * d
        out[i] = math.sqrt(s / length)
    return out


def _extreme(src, length, better):
    x = _values(src)
    out = [nan] * len(x)
    for i in range(length - 1, len(x)):
        best = nan
        for k in range(i - length + 1, i + 1):
            v = x[k]
            if v != v:
                continue
            if best != best or better(v, best):
                best = v
        out[i] = best
    return out


def highest(src, length):
    return _extreme(src, length, lambda a, b: a > b)


def lowest(src, length):
    return _extreme(src, length, lambda a, b: a < b)


def change(src, length=1):
    x = _values(src)
    return [x[i] - x[i - length] if i >= length else nan for i in range(len(x))]


def rsi(src, length):
    x = _values(src)
    up, down = [nan] * len(x), [nan] * len(x)
    for i in range(1, len(x)):
        d = x[i] - x[i - 1]
        if d == d:
            up[i] = max(d, 0.0)
            down[i] = max(-d, 0.0)
    u, dn = rma(up, length), rma(down, length)
    out = []
    for i in range(len(x)):
        if dn[i] == 0:
            out.append(100.0)
        elif u[i] == 0:
            out.append(0.0)
        else:
            out.append(100.0 - 100.0 / (u[i] / dn[i] + 1.0))
    return out


def _nan_max(a, b):
    if a != a:
        return b
    if b != b:
        return a
    return b if a < b else a


def tr(bars, handle_na=True):
    h, l, c = _values(bars.high), _values(bars.low), _values(bars.close)
    out = []
    for i in range(len(c)):
        if i == 0:
            out.append(h[0] - l[0] if handle_na else nan)
        else:
            out.append(_nan_max(_nan_max(h[i] - l[i], abs(h[i] - c[i - 1])), abs(l[i] - c[i - 1])))
    return out


def atr(bars, length):
    return rma(tr(bars, True), length)


def macd(src, fast=12, slow=26, signal=9):
    x = _values(src)
    f, s = ema(x, fast), ema(x, slow)
    line = [f[i] - s[i] for i in range(len(x))]
    sig = ema(line, signal)
    return line, sig, [line[i] - sig[i] for i in range(len(x))]


def bb(src, length=20, mult=2.0):
    basis, dev = sma(src, length), stdev(src, length)
    upper = [basis[i] + mult * dev[i] for i in range(len(basis))]
    lower = [basis[i] - mult * dev[i] for i in range(len(basis))]
    return basis, upper, lower


def _cross(a, b, over):
    if not hasattr(a, "__len__") and not hasattr(a, "tolist") and not hasattr(b, "__len__") and not hasattr(b, "tolist"):
        return [False]
    if isinstance(a, (int, float)):
        b = _values(b)
        a = [float(a)] * len(b)
    elif isinstance(b, (int, float)):
        a = _values(a)
        b = [float(b)] * len(a)
    a, b = _values(a), _values(b)
    out = []
    for i in range(len(a)):
        if i == 0:
            out.append(False)
        elif over:
            out.append(a[i] > b[i] and a[i - 1] <= b[i - 1])
        else:
            out.append(a[i] < b[i] and a[i - 1] >= b[i - 1])
    return out


def crossover(a, b):
    return _cross(a, b, True)


def crossunder(a, b):
    return _cross(a, b, False)


def cum(src):
    total, out = 0.0, []
    for v in _values(src):
        if v == v:
            total += v
        out.append(total)
    return out
