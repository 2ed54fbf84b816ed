"""Orvantis script kit.

A Python script for Orvantis imports everything from this package, declares
itself with ``indicator(...)`` or ``strategy(...)``, declares its inputs at the
top level with the ``input`` functions (keeping the values they return) and
defines ``compute(bars)``, which is called once with all bars and hands its
series to ``plot``, ``hline`` and the ``strategy`` order functions.

A series is a list of floats in which NaN marks a bar without a value.
Wherever the kit takes a series it also accepts numerical arrays and data-frame
columns (anything with ``tolist``), any iterable of numbers, and None elements.
"""

import math as _math

from . import ta

__all__ = ["indicator", "strategy", "input", "plot", "hline", "ta", "nan", "na", "is_na", "Bars"]

nan = float("nan")
na = nan


def is_na(x):
    """True for None and for a float NaN (an integer is never NA)."""
    return x is None or (isinstance(x, float) and x != x)


def _series(x, n):
    """The series as exactly n floats, NaN where there is no value."""
    if hasattr(x, "tolist"):
        x = x.tolist()
    if x is None or isinstance(x, (bool, int, float)):
        v = nan if x is None else float(x)
        return [v] * n
    out = [nan if (e is None or (isinstance(e, float) and e != e)) else float(e) for e in x]
    if n == 0:
        return []
    if len(out) < n:
        return [nan] * (n - len(out)) + out
    return out[len(out) - n:]


def _condition(x, n):
    """The condition as exactly n booleans."""
    if hasattr(x, "tolist"):
        x = x.tolist()
    if x is None or isinstance(x, bool):
        return [bool(x)] * n
    if isinstance(x, (int, float)):
        raise TypeError("a condition must be a boolean or a series of booleans, not a single number")
    out = [bool(e) and not is_na(e) for e in x]
    if n == 0:
        return []
    if len(out) < n:
        return [False] * (n - len(out)) + out
    return out[len(out) - n:]


def _prices(x, n):
    """A function giving the price of bar i (None when there is none)."""
    if x is None:
        return lambda i: None
    if hasattr(x, "tolist") or isinstance(x, (list, tuple)):
        values = _series(x, n)
        return lambda i: None if values[i] != values[i] else values[i]
    v = float(x)
    return lambda i: v


class _State:
    def __init__(self):
        self.n = 0
        self.reset({})

    def reset(self, inputs):
        self.values = dict(inputs or {})
        self.meta_ = {"name": "Script", "short": "", "overlay": False, "kind": "indicator", "props": {}}
        self.inputs = []
        self.plots = []
        self.hlines = []
        self.intents = []
        self._seen = set()

    def meta(self):
        m = dict(self.meta_)
        m["inputs"] = list(self.inputs)
        return m

    def output(self, n):
        plots = []
        for p in self.plots:
            q = dict(p)
            q["values"] = [None if v != v else v for v in _series(p["values"], n)]
            plots.append(q)
        return {"plots": plots, "hlines": list(self.hlines), "intents": list(self.intents)}


_state = _State()


def _declare(title, shorttitle, overlay, kind):
    _state.meta_["name"] = title
    _state.meta_["short"] = title if shorttitle is None or shorttitle == "" else shorttitle
    _state.meta_["overlay"] = bool(overlay)
    _state.meta_["kind"] = kind


def indicator(title, shorttitle=None, overlay=False, precision=None):
    """Declares the script an indicator."""
    _declare(title, shorttitle, overlay, "indicator")
    if precision is not None:
        _state.meta_["precision"] = int(precision)


class _Strategy:
    long = "long"
    short = "short"

    def __call__(self, title, shorttitle=None, overlay=True, initial_capital=100000.0, default_qty_type="fixed",
                 default_qty_value=1.0, pyramiding=0, commission_type="percent", commission_value=0.0, slippage=0,
                 process_orders_on_close=False, currency=""):
        """Declares the script a strategy with its properties."""
        _declare(title, shorttitle, overlay, "strategy")
        _state.meta_["props"] = {
            "initial_capital": float(initial_capital),
            "default_qty_type": default_qty_type,
            "default_qty_value": float(default_qty_value),
            "pyramiding": int(pyramiding),
            "commission_type": commission_type,
            "commission_value": float(commission_value),
            "slippage": int(slippage),
            "process_orders_on_close": bool(process_orders_on_close),
            "currency": currency,
        }

    def _place(self, kind, id, direction, when, qty, limit, stop, comment):
        n = _state.n
        cond = _condition(when, n)
        lim, stp = _prices(limit, n), _prices(stop, n)
        for i in range(n):
            if cond[i]:
                _state.intents.append({"bar": i, "type": kind, "id": str(id), "long": direction == "long",
                                       "qty": qty, "limit": lim(i), "stop": stp(i), "comment": comment})

    def entry(self, id, direction, when=True, qty=None, limit=None, stop=None, comment=None):
        """Opens a position on every bar where `when` holds."""
        self._place("entry", id, direction, when, qty, limit, stop, comment)

    def order(self, id, direction, when=True, qty=None, limit=None, stop=None, comment=None):
        """Places an order on every bar where `when` holds."""
        self._place("order", id, direction, when, qty, limit, stop, comment)

    def exit(self, id, from_entry="", when=True, qty_percent=100.0, profit=None, loss=None, limit=None, stop=None,
             comment=None):
        """Leaves a position with a target or a stop on every bar where `when` holds."""
        n = _state.n
        cond = _condition(when, n)
        lim, stp = _prices(limit, n), _prices(stop, n)
        for i in range(n):
            if cond[i]:
                _state.intents.append({"bar": i, "type": "exit", "id": str(id), "from_entry": str(from_entry),
                                       "qty_percent": float(qty_percent), "profit": profit, "loss": loss,
                                       "limit": lim(i), "stop": stp(i), "comment": comment})

    def close(self, id, when=True, comment=None):
        """Closes the entries of `id` on every bar where `when` holds."""
        cond = _condition(when, _state.n)
        for i in range(_state.n):
            if cond[i]:
                _state.intents.append({"bar": i, "type": "close", "id": str(id), "comment": comment})

    def close_all(self, when=True, comment=None):
        """Closes the whole position on every bar where `when` holds."""
        cond = _condition(when, _state.n)
        for i in range(_state.n):
            if cond[i]:
                _state.intents.append({"bar": i, "type": "close_all", "comment": comment})


strategy = _Strategy()


def _input_id(title):
    chars = [c.lower() if c.isalnum() else "_" for c in title]
    ident = "".join(chars).strip("_") or "input"
    while ident in _state._seen:
        ident += "_"
    _state._seen.add(ident)
    return ident


def _declare_input(title, kind, default, **extra):
    if title is None or title == "":
        title = "Input " + str(len(_state.inputs) + 1)
    ident = _input_id(title)
    desc = {"id": ident, "title": title, "type": kind, "default": default}
    desc.update(extra)
    _state.inputs.append(desc)
    return _state.values.get(ident, default)


class _Input:
    def int(self, defval, title=None, minval=None, maxval=None, step=1):
        """An integer input; returns its current value."""
        return int(_declare_input(title, "int", int(defval), min=minval, max=maxval, step=step))

    def float(self, defval, title=None, minval=None, maxval=None, step=0.1):
        """A float input; returns its current value."""
        return float(_declare_input(title, "float", float(defval), min=minval, max=maxval, step=step))

    def bool(self, defval, title=None):
        """A checkbox input; returns its current value."""
        return bool(_declare_input(title, "bool", bool(defval)))

    def string(self, defval, title=None, options=None):
        """A text input, optionally one of `options`; returns its current value."""
        return _declare_input(title, "string", str(defval), options=list(options or []))

    def source(self, defval="close", title="Source"):
        """A price source; returns a column name for indexing the bars."""
        return _declare_input(title, "source", str(defval))


input = _Input()


def plot(series, title=None, color="#2962FF", linewidth=1, style="line"):
    """Plots a series (or one number on every bar)."""
    if title is None or title == "":
        title = "Plot " + str(len(_state.plots) + 1)
    _state.plots.append({"title": title, "values": series, "color": color, "width": int(linewidth), "style": style})


def hline(price, title=None, color="#787B86", linestyle="dashed"):
    """Draws a horizontal level."""
    if title is None or title == "":
        title = "Level " + str(len(_state.hlines) + 1)
    _state.hlines.append({"title": title, "value": float(price), "color": color, "style": linestyle})


class Bars:
    """The chart's bars as columns, oldest first."""

    def __init__(self, data):
        self.time = list(data["time"])
        self.open = list(data["open"])
        self.high = list(data["high"])
        self.low = list(data["low"])
        self.close = list(data["close"])
        self.volume = list(data["volume"])
        o, h, l, c = self.open, self.high, self.low, self.close
        self.hl2 = [(h[i] + l[i]) / 2 for i in range(len(c))]
        self.hlc3 = [(h[i] + l[i] + c[i]) / 3 for i in range(len(c))]
        self.ohlc4 = [(o[i] + h[i] + l[i] + c[i]) / 4 for i in range(len(c))]
        self.hlcc4 = [(h[i] + l[i] + c[i] + c[i]) / 4 for i in range(len(c))]

    def __len__(self):
        return len(self.close)

    def __getitem__(self, name):
        return getattr(self, name)

    def df(self):
        """The bars as a pandas data frame indexed by UTC time."""
        import pandas as pd
        index = pd.to_datetime(self.time, unit="ms", utc=True)
        return pd.DataFrame({"open": self.open, "high": self.high, "low": self.low, "close": self.close,
                             "volume": self.volume}, index=index)
