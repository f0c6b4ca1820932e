#!/usr/bin/env python3
"""Writes assets/Resources/Prison/Map.json, the prison's static geometry, as a scene layout.

Walls are axis-aligned boxes cut around their openings; every solid piece is also a navmesh
source, so the bake sees what the bodies collide with. Run from the repository root after
changing the plan below; the output is committed.
"""
import json
import os

WALL_H = 3.0
WALL_T = 0.3
FENCE_H = 4.0
GROUND = 10  # layer of static geometry

objects = []


def solid(group, name, centre, size, tag=None, nav=True):
    o = {"name": name, "layer": GROUND, "position": [round(c, 3) for c in centre],
         "components": [{"type": "BoxCollider", "size": [round(s, 3) for s in size]}]}
    if nav:
        o["components"].append({"type": "NavMeshSource", "shape": "Box",
                                "size": [round(s, 3) for s in size]})
    if tag:
        o["tag"] = tag
    group.append(o)


def wall(group, name, a, b, openings=(), height=WALL_H, thick=WALL_T, base=0.0):
    """A wall from a to b (x, z), straight along x or z, with (centre, width) openings."""
    (x1, z1), (x2, z2) = a, b
    along_x = z1 == z2
    lo, hi = (min(x1, x2), max(x1, x2)) if along_x else (min(z1, z2), max(z1, z2))
    cuts = sorted((c - w / 2, c + w / 2) for c, w in openings)
    pieces, start = [], lo
    for c0, c1 in cuts:
        if c0 > start:
            pieces.append((start, c0))
        start = max(start, c1)
    if start < hi:
        pieces.append((start, hi))
    for i, (p0, p1) in enumerate(pieces):
        length = p1 - p0
        if length < 0.05:
            continue
        mid = (p0 + p1) / 2
        label = f"{name}{i + 1}" if len(pieces) > 1 else name
        if along_x:
            solid(group, label, (mid, base + height / 2, z1), (length, height, thick))
        else:
            solid(group, label, (x1, base + height / 2, mid), (thick, height, length))


def box(group, name, lo, hi, **kw):
    centre = [(l + h) / 2 for l, h in zip(lo, hi)]
    size = [h - l for l, h in zip(lo, hi)]
    solid(group, name, centre, size, **kw)


ground, walls, props = [], [], []

# The ground, with the opening of the flooded drain cut out of the yard; the drain itself (its
# water, floor, walls and ramp) is the WaterArea prefab set into it.
DRAIN_CENTRE = (-16.0, 19.0)
DRAIN = (-20.3, -11.7, 15.7, 22.3)
box(ground, "GroundSouth", (-30, -1, -26), (30, 0, DRAIN[2]))
box(ground, "GroundNorth", (-30, -1, DRAIN[3]), (30, 0, 46))
box(ground, "GroundDrainWest", (-30, -1, DRAIN[2]), (DRAIN[0], 0, DRAIN[3]))
box(ground, "GroundDrainEast", (DRAIN[1], -1, DRAIN[2]), (30, 0, DRAIN[3]))
ground.append({"prefab": "Prison/Prefabs/WaterArea", "name": "FloodedDrain",
               "position": [DRAIN_CENTRE[0], 0, DRAIN_CENTRE[1]]})

# Cell block: six cells along the south wall, the corridor in front, the guard room east.
wall(walls, "BlockSouthWall", (-24, -22), (24, -22))
wall(walls, "BlockWestWall", (-24, -22), (-24, -10))
wall(walls, "BlockEastWall", (24, -22), (24, -10))
for i in range(7):
    x = -24 + 4 * i
    wall(walls, f"CellDivider{i + 1}", (x, -22), (x, -17))
# Cell fronts: 2 m gates in the middle of each 4 m cell, one per cell.
wall(walls, "CellFront", (-24, -17), (0, -17), [(-22 + 4 * i, 2.0) for i in range(6)])
for i in range(6):
    x = -22 + 4 * i
    box(props, f"Bed{i + 1}", (x - 1.7, 0, -21.8), (x - 0.8, 0.55, -19.6))
# The guard room: x 8..24, z -22..-10, its door on the corridor side.
wall(walls, "GuardRoomWall", (8, -22), (8, -10), [(-13.5, 1.6)])
box(props, "GuardRoomTable", (14, 0, -18), (17, 0.8, -16.5))
box(props, "GuardRoomLocker", (22.8, 0, -21.6), (23.7, 2.0, -19))
# North wall of the block: to the canteen (x -18), the hall (x 0).
wall(walls, "BlockNorthWall", (-24, -10), (24, -10), [(-18, 1.6), (0, 1.8)])

# Canteen x -24..-8, z -10..4; hall x -8..8; warden's office x 8..24.
wall(walls, "CanteenWestWall", (-24, -10), (-24, 4))
wall(walls, "CanteenEastWall", (-8, -10), (-8, 4), [(-3, 1.6)])
wall(walls, "OfficeWestWall", (8, -10), (8, 4), [(-3, 1.6)])
wall(walls, "OfficeEastWall", (24, -10), (24, 4))
wall(walls, "MainNorthWall", (-24, 4), (24, 4), [(-16, 1.8), (0, 1.8), (16, 1.6)])
for i, (x, z) in enumerate([(-20, -6), (-14, -6), (-20, 0), (-14, 0)]):
    box(props, f"CanteenTable{i + 1}", (x - 1.5, 0, z - 0.6), (x + 1.5, 0.8, z + 0.6))
box(props, "WardenDesk", (14, 0, -4), (18, 0.85, -2.8))
box(props, "WardenCabinet", (22.8, 0, -9.6), (23.7, 1.9, -6.5))

# The yard, fenced to the north with its gate at x 0; the garage beyond with the helipad.
wall(walls, "YardWestFence", (-24, 4), (-24, 30), height=FENCE_H, thick=0.15)
wall(walls, "YardEastFence", (24, 4), (24, 30), height=FENCE_H, thick=0.15)
wall(walls, "YardNorthFence", (-24, 30), (24, 30), [(0, 2.4)], height=FENCE_H, thick=0.15)
box(props, "YardBench1", (-4, 0, 12), (0, 0.45, 12.5))
box(props, "YardBench2", (6, 0, 20), (10, 0.45, 20.5))
box(props, "YardWatchtower", (19, 0, 25), (22, 5, 28))
# Outer wall around the whole ground.
wall(walls, "OuterWallSouth", (-30, -26), (30, -26), height=5, thick=0.5)
wall(walls, "OuterWallNorth", (-30, 46), (30, 46), height=5, thick=0.5)
wall(walls, "OuterWallWest", (-30, -26), (-30, 46), height=5, thick=0.5)
wall(walls, "OuterWallEast", (30, -26), (30, 46), height=5, thick=0.5)
# Garage x 10..24, z 34..44, 3.5 m high; its roof is the helipad, reached by a ramp from the west.
ROOF = 3.5
box(walls, "Garage", (10, 0, 34), (24, ROOF, 44))
ramp_len, ramp_w = 11.0, 3.0
import math
angle = math.degrees(math.atan2(ROOF, ramp_len))
length = math.hypot(ROOF, ramp_len)
walls.append({"name": "GarageRamp", "layer": GROUND,
              "position": [round(10 - ramp_len / 2, 3), round(ROOF / 2 - 0.15, 3), 35.5],
              "rotation": [0, 0, round(angle, 3)],
              "components": [{"type": "BoxCollider", "size": [round(length, 3), 0.3, ramp_w]},
                             {"type": "NavMeshSource", "shape": "Box",
                              "size": [round(length, 3), 0.3, ramp_w]}]})
box(props, "Helipad", (14, ROOF, 36), (20, ROOF + 0.05, 42))

layout = {"objects": [{"name": "Prison", "children": [
    {"name": "Ground", "children": ground},
    {"name": "Walls", "children": walls},
    {"name": "Props", "children": props}]}]}

out = os.path.join("assets", "Resources", "Prison", "Map.json")
with open(out, "w") as f:
    json.dump(layout, f, indent=1)
    f.write("\n")
print(f"{out}: {len(ground)} ground, {len(walls)} wall and {len(props)} prop pieces")
