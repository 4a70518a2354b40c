#!/usr/bin/env python3
"""Prints the benchmark medians and the ratios the goals are stated in."""
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
memory = dict(line.split() for line in open(sys.argv[2]) if len(line.split()) == 2)

print("| measure | median ms |")
print("|---|---:|")
for name, ms in median.items():
    print(f"| {name} | {ms:.1f} |")


def ratio(a, b):
    return median[a] / median[b] if a in median and b in median else float("nan")


print()
print("| ratio | value | goal |")
print("|---|---:|---:|")
for size in ("12mp", "12mp_prog", "24mp", "24mp_prog"):
    print(f"| step ÷ floor, {size} | {ratio('step/' + size, 'floor/' + size):.3f} | ≤ 1.10 |")
    print(f"| load ÷ floor, {size} | {ratio('load/' + size, 'floor/' + size):.3f} | ≤ 1.05 |")
print(f"| incremental on ÷ off, 24mp_prog | {ratio('step/24mp_prog', 'step_incremental_off/24mp_prog'):.3f} | ≤ 1.05 |")
print(f"| bmp load ÷ read + copy | {ratio('bmp/load', 'bmp/read_copy'):.3f} | ≤ 1.5 |")
print(f"| emf draw ÷ direct | {ratio('emf/draw', 'emf/direct'):.3f} | ≤ 1.3 |")
peak = float(memory["memory_peak_24mp_MiB"])
copy = float(memory["memory_decoded_copy_MiB"])
print(f"| peak MiB showing 24mp ({peak:.0f}) − one decoded copy ({copy:.0f}) | {peak - copy:.0f} | ≤ 64 |")
a20 = float(memory["memory_after_20_steps_MiB"])
a200 = float(memory["memory_after_200_steps_MiB"])
print(f"| MiB after 200 steps ({a200:.0f}) − after 20 ({a20:.0f}) | {a200 - a20:.0f} | ≤ 8 |")
