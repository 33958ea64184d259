"""duostat.Stream against the engine's rolling run over the whole series, to
the bit: rows pushed one at a time and in chunks of random sizes, every
measure with all its outputs, each missing-value policy and both rules;
pickles, copies and snapshots going on alone; the refusals; and a stream fed
from an asyncio loop.

Runs like test_duostat.py, with and without NumPy.
"""

import asyncio
import copy
import ctypes
import math
import pickle
import random
import unittest

import duostat
from duostat import _native
from oracle import bits, first_difference, numpy

NAN = float("nan")
INF = float("inf")


def whole(measure, outputs, missing, rules, period, min_periods, xs, ys):
    """The engine's rolling run over the whole series, under the rules given: {output key: values}."""
    engine = _native.engine()
    table = engine.table
    numbers = [table.outputs[measure][key] for key in outputs]
    plan = table.Plan(measure=table.measures[measure], missing=table.missing[missing], period=period,
                      minPeriods=min_periods, threads=1, rules=rules)
    count = len(xs)
    results = (ctypes.c_double * max(count * len(numbers), 1))()
    x = (ctypes.c_double * max(count, 1))(*xs)
    y = (ctypes.c_double * max(count, 1))(*ys)
    status = engine.Rolling(ctypes.byref(plan), x, y, count, (ctypes.c_int32 * len(numbers))(*numbers),
                            len(numbers), results, None)
    assert status == table.OK, status
    return {key: list(results[j * count:(j + 1) * count]) for j, key in enumerate(outputs)}


def series(generator, length, kind):
    if kind == "ties":
        return [float(generator.randrange(4)) for _ in range(length)]
    if kind == "missing":
        return [None if generator.random() < 0.15 else generator.gauss(0.0, 1.0) for _ in range(length)]
    if kind == "special":
        return [generator.choice([INF, -INF, 0.0, -0.0, 1e300, -1e-300, 2.0]) for _ in range(length)]
    return [generator.gauss(0.0, 1.0) for _ in range(length)]


def as_list(values):
    return values.tolist() if numpy is not None and isinstance(values, numpy.ndarray) else list(values)


class StreamAgainstTheRollingRun(unittest.TestCase):
    def test_every_row_has_the_runs_bits(self):
        generator = random.Random(2026)
        rules_numbers = {"library": 0, "statistic": 1}
        for measure in ("pearson", "kendall", "spearman"):
            outputs = list(duostat.OUTPUTS[measure])
            for missing in ("omit", "propagate", "library", "raise"):
                for rules in ("statistic", "library"):
                    period = generator.choice([3, 8, 40])
                    min_periods = generator.randint(1, period)
                    length = 300
                    kinds = ("normal", "ties") if missing == "raise" else generator.choice(
                        [("missing", "ties"), ("special", "missing"), ("normal", "ties")])
                    xs = series(generator, length, kinds[0])
                    ys = series(generator, length, kinds[1])
                    with self.subTest(measure=measure, missing=missing, rules=rules, period=period,
                                      min_periods=min_periods, kinds=kinds):
                        numbers = [NAN if v is None else v for v in xs], [NAN if v is None else v for v in ys]
                        expected = whole(measure, outputs, missing, rules_numbers[rules], period, min_periods,
                                         *numbers)
                        # One row at a time, one output.
                        one = duostat.Stream(period, measure=measure, min_periods=min_periods, missing=missing,
                                             rules=rules)
                        got = [one.push(x, y) for x, y in zip(xs, ys)]
                        self.assertEqual(bits(got), bits(expected["coefficient"]),
                                         first_difference(got, expected["coefficient"]))
                        # Every output, in chunks of random sizes; a pickle, a
                        # copy and a snapshot taken halfway go on alone.
                        stream = duostat.Stream(period, measure=measure, output="all", min_periods=min_periods,
                                                missing=missing, rules=rules)
                        half = generator.randrange(length)
                        firsts = self.chunks(stream, xs[:half], ys[:half], generator)
                        pickled = pickle.loads(pickle.dumps(stream))
                        copied = copy.copy(stream)
                        loaded = duostat.Stream.from_snapshot(stream.snapshot())
                        self.assertEqual(loaded.rows, half)
                        for name, other in (("stream", stream), ("pickled", pickled), ("copied", copied),
                                            ("loaded", loaded)):
                            rests = self.chunks(other, xs[half:], ys[half:], generator)
                            for key in outputs:
                                values = firsts[key] + rests[key]
                                self.assertEqual(bits(values), bits(expected[key]),
                                                 "%s, %s: %s" % (name, key, first_difference(values,
                                                                                            expected[key])))

    def chunks(self, stream, xs, ys, generator):
        """Pushes the rows in chunks of random sizes (push for a chunk of one): {output: values}."""
        collected = {key: [] for key in stream.outputs}
        at = 0
        while at < len(xs):
            size = generator.choice([0, 1, 2, 7, 60])
            if size == 1:
                for key, value in stream.push(xs[at], ys[at]).items():
                    collected[key].append(value)
            else:
                part = stream.extend(xs[at:at + size], ys[at:at + size])
                for key in collected:
                    collected[key] += as_list(part[key])
            at += size
        return collected


class StreamBehaviour(unittest.TestCase):
    def test_raise_stops_at_the_missing_row_and_goes_on_after(self):
        stream = duostat.Stream(3, missing="raise", min_periods=2)
        self.assertTrue(math.isnan(stream.push(1.0, 2.0)))
        with self.assertRaisesRegex(ValueError, r"the value of y at row 1 of the stream is missing"):
            stream.push(2.0, None)
        self.assertEqual(stream.rows, 1)
        with self.assertRaisesRegex(ValueError, r"the value of x at row 3 of the stream is missing"):
            stream.extend([2.0, 3.0, NAN, 5.0], [1.0, 4.0, 1.0, 1.0])
        self.assertEqual(stream.rows, 3)
        expected = duostat.rolling([1.0, 2.0, 3.0, 5.0], [2.0, 1.0, 4.0, 1.0], 3, min_periods=2)
        self.assertEqual(bits([stream.push(5.0, 1.0)]), bits([as_list(expected)[-1]]))

    def test_refusals_in_the_engines_words(self):
        cases = [
            (lambda: duostat.Stream(1), ValueError, "period must be 2 or more, not 1"),
            (lambda: duostat.Stream(5, min_periods=6), ValueError, "min_periods must be between 1 and the period"),
            (lambda: duostat.Stream(5, output="normal_score"), ValueError, "pearson has no output 'normal_score'"),
            (lambda: duostat.Stream(5, rules="loose"), ValueError, "unknown rules 'loose'"),
            (lambda: duostat.Stream(5, missing="drop"), ValueError, "unknown missing-value policy 'drop'"),
            (lambda: duostat.Stream(5).push("1", 2.0), TypeError, "x must be a number, not str"),
            (lambda: duostat.Stream(5).extend([1.0], [1.0, 2.0]), ValueError, "the same length"),
            (lambda: duostat.Stream.from_snapshot(b"DSTR"), ValueError,
             r"snapshot: not a valid snapshot of a stream \(from byte 4\)"),
        ]
        for call, error, words in cases:
            with self.subTest(words=words):
                with self.assertRaisesRegex(error, words):
                    call()

    def test_snapshot_refuses_every_change_and_cut(self):
        stream = duostat.Stream(6, measure="spearman", output=["coefficient", "significance"])
        stream.extend([float(v % 5) for v in range(20)], [float(v % 7) for v in range(20)])
        snapshot = stream.snapshot()
        for size in range(len(snapshot)):
            with self.assertRaises(ValueError):
                duostat.Stream.from_snapshot(snapshot[:size])
        for at in range(len(snapshot)):
            changed = bytearray(snapshot)
            changed[at] ^= 0x10
            with self.assertRaises(ValueError):
                duostat.Stream.from_snapshot(bytes(changed))
        again = duostat.Stream.from_snapshot(snapshot)
        self.assertEqual(again.outputs, ["coefficient", "significance"])
        self.assertEqual(again.push(3.0, 1.0), stream.push(3.0, 1.0))

    def test_reset_and_copies_are_independent(self):
        stream = duostat.Stream(4, measure="kendall")
        stream.extend([1.0, 2.0, 3.0], [3.0, 1.0, 2.0])
        twin = stream.copy()
        twin.reset()
        self.assertEqual((stream.rows, twin.rows), (3, 0))
        self.assertEqual(bits([stream.push(4.0, 4.0)]),
                         bits([as_list(duostat.rolling([1.0, 2.0, 3.0, 4.0], [3.0, 1.0, 2.0, 4.0], 4,
                                                       measure="kendall", min_periods=4))[-1]]))
        self.assertTrue(math.isnan(twin.push(4.0, 4.0)))

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_extend_returns_arrays(self):
        stream = duostat.Stream(3, output="all")
        result = stream.extend(numpy.arange(5.0), numpy.array([1.0, 3.0, 2.0, 5.0, 4.0]))
        self.assertEqual(sorted(result), sorted(duostat.OUTPUTS["pearson"]))
        self.assertIsInstance(result["coefficient"], numpy.ndarray)
        self.assertEqual(result["coefficient"].shape, (5,))


class StreamInAnEventLoop(unittest.TestCase):
    """Rows arrive on a queue; a push is made in the loop, a long extend in a
    thread, and the loop's other tasks go on meanwhile."""

    def test_rows_from_a_queue(self):
        generator = random.Random(7)
        xs = [generator.gauss(0.0, 1.0) for _ in range(400)]
        ys = [x + generator.gauss(0.0, 1.0) for x in xs]
        long_x = [generator.gauss(0.0, 1.0) for _ in range(300000)]
        long_y = [generator.gauss(0.0, 1.0) for _ in range(300000)]

        async def run():
            queue = asyncio.Queue()
            stream = duostat.Stream(50, measure="kendall")
            ticks = []

            async def feed():
                for x, y in zip(xs, ys):
                    await queue.put((x, y))
                    await asyncio.sleep(0)
                await queue.put(None)

            async def consume():
                values = []
                while (row := await queue.get()) is not None:
                    values.append(stream.push(*row))
                return values

            async def tick(until):
                while not until.done():
                    ticks.append(1)
                    await asyncio.sleep(0.001)

            feeder = asyncio.create_task(feed())
            values = await consume()
            await feeder
            # A long batch in a thread: the loop goes on ticking meanwhile.
            batch = asyncio.create_task(asyncio.to_thread(stream.extend, long_x, long_y))
            await tick(batch)
            return values, await batch, stream.rows, len(ticks)

        values, batch, rows, ticks = asyncio.run(run())
        expected = as_list(duostat.rolling(xs, ys, 50, measure="kendall"))
        self.assertEqual(bits(values), bits(expected), first_difference(values, expected))
        self.assertEqual(rows, 400 + 300000)
        self.assertEqual(len(as_list(batch)), 300000)
        self.assertGreater(ticks, 1)


if __name__ == "__main__":
    unittest.main()
