#!/usr/bin/env python3
"""Writes the humanoid clips and animator controllers under assets/Resources/Animation.

The clips are authored here as functions of time on the engine's procedural humanoid (a T-pose
bind with identity local rotations; +z forward, +x right, +y up). Rotations are euler degrees
(x, y, z) as engine::Quat::Euler reads them; hips positions are metres for a 1.8 m figure.

Run from anywhere: python3 tools/anim/generate_animation.py
"""
import json
import math
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "assets", "Resources", "Animation")

HIPS_Y = 0.98
TAU = 2 * math.pi


def r(v, digits=2):
    v = round(v, digits)
    return 0.0 if v == 0 else v  # no "-0.0" in the files


def sample(length, count):
    return [length * i / count for i in range(count + 1)]


class Clip:
    def __init__(self, name, length, loop):
        self.name = name
        self.length = length
        self.loop = loop
        self.rotations = {}
        self.positions = {}
        self.curves = {}
        self.events = []

    def rot(self, bone, fn, count=12):
        """fn(t) -> (x, y, z) euler degrees, sampled evenly over the clip."""
        self.rotations[bone] = [[r(t, 4)] + [r(a) for a in fn(t)] for t in sample(self.length, count)]

    def rot_keys(self, bone, keys):
        """keys: [(time, (x, y, z)), ...]"""
        self.rotations[bone] = [[r(t, 4)] + [r(a) for a in e] for t, e in keys]

    def pos(self, bone, fn, count=12):
        self.positions[bone] = [[r(t, 4)] + [r(a, 3) for a in fn(t)] for t in sample(self.length, count)]

    def pos_keys(self, bone, keys):
        self.positions[bone] = [[r(t, 4)] + [r(a, 3) for a in p] for t, p in keys]

    def curve(self, name, keys):
        self.curves[name] = [[r(t, 4), r(v, 3)] for t, v in keys]

    def event(self, time, function, string="", integer=0, number=0.0):
        self.events.append({"time": r(time, 3), "function": function, "string": string,
                            "int": integer, "float": number})

    def to_json(self):
        j = {"name": self.name, "length": r(self.length, 3), "loop": self.loop}
        if self.rotations:
            j["rotations"] = self.rotations
        if self.positions:
            j["positions"] = self.positions
        if self.curves:
            j["curves"] = self.curves
        if self.events:
            j["events"] = self.events
        return j


def mirrored(clip, name):
    """Left and right swapped: bone names exchanged, euler (x, y, z) -> (x, -y, -z), x -> -x."""
    def swap(bone):
        if bone.startswith("Left"):
            return "Right" + bone[4:]
        if bone.startswith("Right"):
            return "Left" + bone[5:]
        return bone
    m = Clip(name, clip.length, clip.loop)
    for bone, keys in clip.rotations.items():
        m.rotations[swap(bone)] = [[k[0], k[1], r(-k[2]), r(-k[3])] for k in keys]
    for bone, keys in clip.positions.items():
        m.positions[swap(bone)] = [[k[0], r(-k[1], 3), k[2], k[3]] for k in keys]
    for cname, keys in clip.curves.items():
        m.curves[swap_curve(cname)] = keys
    m.events = list(clip.events)
    return m


def swap_curve(name):
    if name.startswith("Left"):
        return "Right" + name[4:]
    if name.startswith("Right"):
        return "Left" + name[5:]
    return name


def reversed_clip(clip, name):
    """The same motion played backwards (keys at length - t)."""
    m = Clip(name, clip.length, clip.loop)
    L = clip.length
    for bone, keys in clip.rotations.items():
        m.rotations[bone] = sorted([[r(L - k[0], 3)] + k[1:] for k in keys])
    for bone, keys in clip.positions.items():
        if bone == "Root":
            continue
        m.positions[bone] = sorted([[r(L - k[0], 3)] + k[1:] for k in keys])
    for cname, keys in clip.curves.items():
        m.curves[cname] = sorted([[r(L - k[0], 3), k[1]] for k in keys])
    return m


def arms_down(c, swing=lambda t: 0.0, elbow=lambda t: 15.0, count=12):
    c.rot("LeftUpperArm", lambda t: (swing(t), 0, 75), count)
    c.rot("RightUpperArm", lambda t: (-swing(t), 0, -75), count)
    c.rot("LeftLowerArm", lambda t: (0, elbow(t), 0), count)
    c.rot("RightLowerArm", lambda t: (0, -elbow(t), 0), count)


def foot_curves(c, stance_end, swing_end=1.0):
    """Left foot planted from 0 to stance_end (fraction), right foot half a cycle later."""
    L = c.length
    ramp = 0.05
    left = [(0, 1), (stance_end - ramp, 1), (stance_end + ramp, 0), (swing_end - 2 * ramp, 0), (1, 1)]
    c.curve("LeftFootCurve", [(t * L, v) for t, v in left])
    right = []
    for t, v in left:
        right.append(((t + 0.5) % 1.0, v))
    right.sort()
    # The loop seam: the value at 0 and at 1 is the left curve's value at 0.5.
    def at(t):
        for (t0, v0), (t1, v1) in zip(left, left[1:]):
            if t0 <= t <= t1:
                return v0 + (v1 - v0) * (t - t0) / (t1 - t0) if t1 > t0 else v0
        return left[-1][1]
    seam = at(0.5)
    right = [(0, seam)] + [p for p in right if 0 < p[0] < 1] + [(1, seam)]
    c.curve("RightFootCurve", [(t * L, v) for t, v in right])


# ---------------------------------------------------------------- locomotion

def idle():
    c = Clip("Idle", 2.0, True)
    w = lambda t: math.sin(TAU * t / 2.0)
    c.rot("Spine", lambda t: (1.5 * w(t), 0, 0), 8)
    c.rot("Chest", lambda t: (1.0 * w(t), 0, 0), 8)
    c.rot("Head", lambda t: (-1.0 * w(t), 0, 0), 8)
    c.rot("LeftUpperArm", lambda t: (0, 0, 75 + 2 * w(t)), 8)
    c.rot("RightUpperArm", lambda t: (0, 0, -75 - 2 * w(t)), 8)
    c.rot("LeftLowerArm", lambda t: (0, 15, 0), 1)
    c.rot("RightLowerArm", lambda t: (0, -15, 0), 1)
    for side in ("Left", "Right"):
        c.rot(side + "UpperLeg", lambda t: (-3, 0, 0), 1)
        c.rot(side + "LowerLeg", lambda t: (5, 0, 0), 1)
        c.rot(side + "Foot", lambda t: (-2, 0, 0), 1)
    c.pos("Hips", lambda t: (0, HIPS_Y - 0.005 + 0.004 * w(t), 0), 8)
    c.curve("LeftFootCurve", [(0, 1), (2.0, 1)])
    c.curve("RightFootCurve", [(0, 1), (2.0, 1)])
    return c


def gait(name, length, thigh, knee, lean, arm, elbow, bob, hips_y, speed, stance):
    c = Clip(name, length, True)
    p = lambda t: TAU * t / length

    def leg(t, phase):
        a = p(t) + phase
        th = -thigh * math.cos(a)
        kn = 5 + knee * max(0.0, -math.sin(a)) ** 1.5
        return th, kn, -0.6 * (th + kn) + 8

    for side, phase in (("Left", 0.0), ("Right", math.pi)):
        c.rot(side + "UpperLeg", lambda t, ph=phase: (leg(t, ph)[0], 0, 0), 16)
        c.rot(side + "LowerLeg", lambda t, ph=phase: (leg(t, ph)[1], 0, 0), 16)
        c.rot(side + "Foot", lambda t, ph=phase: (leg(t, ph)[2], 0, 0), 16)
    c.rot("Hips", lambda t: (0, 5 * math.cos(p(t)), 0), 16)
    c.rot("Spine", lambda t: (lean, -4 * math.cos(p(t)), 0), 16)
    c.rot("Chest", lambda t: (lean * 0.3, -3 * math.cos(p(t)), 0), 16)
    c.rot("Head", lambda t: (-lean * 1.2, 2 * math.cos(p(t)), 0), 16)
    arms_down(c, swing=lambda t: arm * math.cos(p(t)),
              elbow=lambda t: elbow + 10 * max(0.0, -math.cos(p(t))), count=16)
    c.pos("Hips", lambda t: (0, hips_y - bob * math.cos(2 * p(t)), 0), 16)
    c.pos_keys("Root", [(0, (0, 0, 0)), (length, (0, 0, speed * length))])
    foot_curves(c, stance)
    return c


def strafe_left():
    L = 1.0
    c = Clip("StrafeLeft", L, True)
    p = lambda t: TAU * t / L
    c.rot("LeftUpperLeg", lambda t: (-4, 0, -4 - 10 * math.sin(p(t))), 16)
    c.rot("RightUpperLeg", lambda t: (-4, 0, 4 - 10 * math.sin(p(t) - math.pi / 2)), 16)
    c.rot("LeftLowerLeg", lambda t: (8 + 25 * max(0.0, math.sin(p(t))), 0, 0), 16)
    c.rot("RightLowerLeg", lambda t: (8 + 25 * max(0.0, math.sin(p(t) - math.pi)), 0, 0), 16)
    c.rot("LeftFoot", lambda t: (-4, 0, 4 + 10 * math.sin(p(t))), 16)
    c.rot("RightFoot", lambda t: (-4, 0, -4 + 10 * math.sin(p(t) - math.pi / 2)), 16)
    c.rot("Spine", lambda t: (3, 0, 2 * math.sin(p(t))), 16)
    c.rot("Head", lambda t: (-3, 0, -2 * math.sin(p(t))), 16)
    arms_down(c, elbow=lambda t: 20, count=4)
    c.pos("Hips", lambda t: (0.02 * math.sin(p(t)), HIPS_Y - 0.02 - 0.012 * math.cos(2 * p(t)), 0), 16)
    c.pos_keys("Root", [(0, (0, 0, 0)), (L, (-1.2 * L, 0, 0))])
    foot_curves(c, 0.55)
    return c


# ---------------------------------------------------------------- upper-body holds

def aim(name, right_upper, right_lower, left_upper, left_lower, chest_y):
    L = 2.0
    c = Clip(name, L, True)
    w = lambda t: math.sin(TAU * t / L)
    c.rot("Spine", lambda t: (2 + 0.8 * w(t), chest_y * 0.5, 0), 8)
    c.rot("Chest", lambda t: (1 + 0.5 * w(t), chest_y * 0.5, 0), 8)
    c.rot("Neck", lambda t: (0, -chest_y * 0.5, 0), 1)
    c.rot("Head", lambda t: (-2, -chest_y * 0.5, 0), 1)
    c.rot("RightUpperArm", lambda t: right_upper, 1)
    c.rot("RightLowerArm", lambda t: right_lower, 1)
    c.rot("LeftUpperArm", lambda t: left_upper, 1)
    c.rot("LeftLowerArm", lambda t: left_lower, 1)
    return c


# ---------------------------------------------------------------- combat

GUARD = {
    "LeftUpperArm": (-30, 0, 70), "LeftLowerArm": (0, 120, 0),
    "RightUpperArm": (-30, 0, -70), "RightLowerArm": (0, -120, 0),
    "Spine": (4, 0, 0), "Head": (-4, 0, 0),
}


def combat(name, length, poses, event_time=None, event="ResetAttackState"):
    """poses: [(time, {bone: euler})]; bones missing from a pose keep the guard."""
    c = Clip(name, length, False)
    bones = set(GUARD)
    for _, pose in poses:
        bones |= set(pose)
    for bone in sorted(bones):
        keys = [(t, pose.get(bone, GUARD.get(bone, (0, 0, 0)))) for t, pose in poses]
        c.rot_keys(bone, keys)
    for side in ("Left", "Right"):
        c.rot(side + "UpperLeg", lambda t: (-12 if side == "Left" else 6, 0, 0), 1)
        c.rot(side + "LowerLeg", lambda t: (18, 0, 0), 1)
    c.pos("Hips", lambda t: (0, HIPS_Y - 0.04, 0), 1)
    if event_time is not None:
        c.event(event_time, event)
    return c


def punches():
    p1 = combat("Punch1", 0.5, [
        (0, {}),
        (0.15, {"LeftUpperArm": (0, 85, 0), "LeftLowerArm": (0, 5, 0), "Spine": (4, 12, 0), "Head": (-4, -10, 0)}),
        (0.3, {}),
        (0.5, {}),
    ], event_time=0.5)
    p2 = combat("Punch2", 0.55, [
        (0, {}),
        (0.2, {"RightUpperArm": (0, -85, 0), "RightLowerArm": (0, -5, 0), "Spine": (4, -20, 0), "Head": (-4, 18, 0)}),
        (0.35, {}),
        (0.55, {}),
    ], event_time=0.55)
    p3 = combat("Punch3", 0.7, [
        (0, {}),
        (0.15, {"RightUpperArm": (20, -30, -50), "RightLowerArm": (0, -100, 0), "Spine": (4, 15, 0)}),
        (0.32, {"RightUpperArm": (-70, -60, -20), "RightLowerArm": (0, -90, 0), "Spine": (2, -30, 0), "Head": (-4, 25, 0)}),
        (0.5, {}),
        (0.7, {}),
    ], event_time=0.7)
    return [p1, p2, p3]


def iron_rod_swing():
    return combat("IronRodSwing", 0.9, [
        (0, {}),
        (0.35, {"RightUpperArm": (0, -20, 80), "RightLowerArm": (0, -40, 0), "Spine": (-6, 15, 0)}),
        (0.55, {"RightUpperArm": (0, -80, -30), "RightLowerArm": (0, -5, 0), "Spine": (15, -15, 0)}),
        (0.75, {"RightUpperArm": (0, -60, -60), "RightLowerArm": (0, -20, 0), "Spine": (8, -10, 0)}),
        (0.9, {}),
    ], event_time=0.8, event="IronHit")


def hit_reaction():
    c = Clip("HitReaction", 0.5, False)
    c.rot_keys("Spine", [(0, (2, 0, 0)), (0.1, (-15, 5, 0)), (0.5, (2, 0, 0))])
    c.rot_keys("Chest", [(0, (0, 0, 0)), (0.1, (-8, 0, 0)), (0.5, (0, 0, 0))])
    c.rot_keys("Head", [(0, (0, 0, 0)), (0.08, (-20, -10, 0)), (0.5, (0, 0, 0))])
    c.rot_keys("LeftUpperArm", [(0, (0, 0, 75)), (0.12, (15, 0, 55)), (0.5, (0, 0, 75))])
    c.rot_keys("RightUpperArm", [(0, (0, 0, -75)), (0.12, (15, 0, -55)), (0.5, (0, 0, -75))])
    c.rot_keys("LeftLowerArm", [(0, (0, 15, 0)), (0.12, (0, 40, 0)), (0.5, (0, 15, 0))])
    c.rot_keys("RightLowerArm", [(0, (0, -15, 0)), (0.12, (0, -40, 0)), (0.5, (0, -15, 0))])
    c.pos_keys("Hips", [(0, (0, HIPS_Y, 0)), (0.12, (0, HIPS_Y - 0.03, -0.04)), (0.5, (0, HIPS_Y, 0))])
    return c


# ---------------------------------------------------------------- falls and getting up

def death():
    c = Clip("Death", 1.4, False)
    c.rot_keys("Hips", [(0, (0, 0, 0)), (0.4, (-15, 5, 0)), (1.0, (-88, 8, 0)), (1.4, (-90, 8, 0))])
    c.pos_keys("Hips", [(0, (0, HIPS_Y, 0)), (0.4, (0, 0.7, -0.1)), (1.0, (0, 0.14, -0.45)), (1.4, (0, 0.12, -0.5))])
    c.rot_keys("Spine", [(0, (0, 0, 0)), (0.4, (25, 0, 0)), (1.0, (-5, 0, 0)), (1.4, (0, 0, 0))])
    c.rot_keys("Head", [(0, (0, 0, 0)), (0.5, (25, 0, 0)), (1.1, (-15, 20, 0)), (1.4, (-10, 25, 0))])
    c.rot_keys("LeftUpperArm", [(0, (0, 0, 75)), (0.5, (-40, 0, 40)), (1.1, (0, 0, 10)), (1.4, (0, 0, 15))])
    c.rot_keys("RightUpperArm", [(0, (0, 0, -75)), (0.5, (-40, 0, -40)), (1.1, (0, 0, -20)), (1.4, (0, 0, -25))])
    c.rot_keys("LeftLowerArm", [(0, (0, 15, 0)), (1.4, (0, 30, 0))])
    c.rot_keys("RightLowerArm", [(0, (0, -15, 0)), (1.4, (0, -20, 0))])
    c.rot_keys("LeftUpperLeg", [(0, (0, 0, 0)), (0.4, (-50, 0, 0)), (1.0, (-20, 0, -5)), (1.4, (-8, 0, -8))])
    c.rot_keys("RightUpperLeg", [(0, (0, 0, 0)), (0.4, (-35, 0, 0)), (1.0, (-40, 0, 5)), (1.4, (-30, 0, 6))])
    c.rot_keys("LeftLowerLeg", [(0, (0, 0, 0)), (0.4, (80, 0, 0)), (1.0, (30, 0, 0)), (1.4, (10, 0, 0))])
    c.rot_keys("RightLowerLeg", [(0, (0, 0, 0)), (0.4, (70, 0, 0)), (1.0, (60, 0, 0)), (1.4, (50, 0, 0))])
    return c


def get_up(name, poses):
    """poses: [(time, hips pitch, hips height, thigh pitch, shin pitch, arm z, spine x)].

    Pitches are in the world (about x; 0 = hanging down, negative = swung forward), so the
    local angles follow from the chain: thigh = thigh pitch - hips pitch, knee = shin - thigh.
    A foot stays flat to its shin's pitch so it rests on the ground when the shin is upright.
    """
    c = Clip(name, poses[-1][0], False)
    c.rot_keys("Hips", [(t, (hx, 0, 0)) for t, hx, *_ in poses])
    c.pos_keys("Hips", [(t, (0, hy, 0)) for t, _, hy, *_ in poses])
    for side, sign in (("Left", 1), ("Right", -1)):
        c.rot_keys(side + "UpperLeg", [(t, (th - hx, 0, 0)) for t, hx, _, th, *_ in poses])
        c.rot_keys(side + "LowerLeg", [(t, (sh - th, 0, 0)) for t, _, _, th, sh, *_ in poses])
        c.rot_keys(side + "Foot", [(t, (-sh, 0, 0)) for t, _, _, _, sh, *_ in poses])
        c.rot_keys(side + "UpperArm", [(t, (0, 0, sign * az)) for t, *_, az, _ in poses])
        c.rot_keys(side + "LowerArm", [(t, (0, sign * 20, 0)) for t, *_ in poses])
    c.rot_keys("Spine", [(t, (sx, 0, 0)) for t, *_, sx in poses])
    return c


def get_up_back():
    # On the back, legs forward -> sitting with knees up -> crouching -> standing.
    return get_up("GetUpBack", [
        (0.0, -90, 0.12, -90, -90, 20, 0),
        (0.5, -30, 0.32, -115, 30, 60, 25),
        (1.0, 25, 0.63, -80, 15, 70, 15),
        (1.6, 0, HIPS_Y, 0, 0, 75, 0),
    ])


def get_up_front():
    # Face down, legs behind -> kneeling -> crouching -> standing.
    return get_up("GetUpFront", [
        (0.0, 90, 0.12, 90, 90, 20, 0),
        (0.6, 45, 0.52, 0, 90, 80, -10),
        (1.1, 20, 0.63, -80, 15, 75, 10),
        (1.6, 0, HIPS_Y, 0, 0, 75, 0),
    ])


# ---------------------------------------------------------------- other activities

def swim():
    L = 1.2
    c = Clip("Swim", L, True)
    p = lambda t: TAU * t / L
    c.rot("Hips", lambda t: (70, 6 * math.sin(p(t)), 0), 12)
    c.pos("Hips", lambda t: (0, 1.3 + 0.02 * math.sin(2 * p(t)), 0), 12)
    c.rot("Spine", lambda t: (0, -4 * math.sin(p(t)), 0), 12)
    c.rot("Neck", lambda t: (-25, 0, 0), 1)
    c.rot("Head", lambda t: (-30, 10 * math.sin(p(t)), 0), 12)
    c.rot("LeftUpperArm", lambda t: (-360 * t / L, 0, 80), 12)
    c.rot("RightUpperArm", lambda t: (-360 * t / L + 180, 0, -80), 12)
    c.rot("LeftLowerArm", lambda t: (0, 20 + 20 * max(0.0, math.sin(p(t))), 0), 12)
    c.rot("RightLowerArm", lambda t: (0, -20 - 20 * max(0.0, -math.sin(p(t))), 0), 12)
    for side, ph in (("Left", 0.0), ("Right", math.pi)):
        c.rot(side + "UpperLeg", lambda t, ph=ph: (15 * math.sin(2 * p(t) + ph), 0, 0), 12)
        c.rot(side + "LowerLeg", lambda t, ph=ph: (12 + 10 * math.sin(2 * p(t) + ph + 0.8), 0, 0), 12)
        c.rot(side + "Foot", lambda t: (40, 0, 0), 1)
    return c


def talk():
    L = 2.4
    c = Clip("Talk", L, True)
    p = lambda t: TAU * t / L
    c.rot("Spine", lambda t: (1.5 * math.sin(p(t)), 3 * math.sin(p(t)), 0), 12)
    c.rot("Head", lambda t: (5 * math.sin(2 * p(t)), 8 * math.sin(p(t)), 2 * math.sin(p(t))), 12)
    c.rot("LeftUpperArm", lambda t: (0, 0, 75), 1)
    c.rot("LeftLowerArm", lambda t: (0, 15, 0), 1)
    c.rot("RightUpperArm", lambda t: (-20 - 10 * math.sin(p(t)), 0, -68), 12)
    c.rot("RightLowerArm", lambda t: (0, -70 - 20 * math.sin(2 * p(t)), 0), 12)
    c.rot("RightHand", lambda t: (0, 0, 20 * math.sin(2 * p(t))), 12)
    for side in ("Left", "Right"):
        c.rot(side + "UpperLeg", lambda t: (-3, 0, 0), 1)
        c.rot(side + "LowerLeg", lambda t: (5, 0, 0), 1)
    c.pos("Hips", lambda t: (0, HIPS_Y - 0.005, 0), 1)
    return c


def climb():
    c = Clip("Climb", 2.0, False)
    arm_up, arm_down = 80, 75
    keys = [  # time, arm z (+ up), elbow, thigh, knee, spine x, hips y
        (0.0, -arm_down, 15, 0, 5, 0, HIPS_Y),
        (0.3, arm_up, 10, -10, 10, -5, HIPS_Y),
        (0.7, arm_up, 60, -40, 60, 10, HIPS_Y),
        (1.3, -40, 100, -90, 110, 30, HIPS_Y - 0.3),
        (2.0, -arm_down, 15, 0, 5, 0, HIPS_Y),
    ]
    c.rot_keys("LeftUpperArm", [(t, (0, 0, -az)) for t, az, *_ in keys])
    c.rot_keys("RightUpperArm", [(t, (0, 0, az)) for t, az, *_ in keys])
    c.rot_keys("LeftLowerArm", [(t, (0, el, 0)) for t, _, el, *_ in keys])
    c.rot_keys("RightLowerArm", [(t, (0, -el, 0)) for t, _, el, *_ in keys])
    c.rot_keys("LeftUpperLeg", [(t, (th, 0, 0)) for t, _, _, th, *_ in keys])
    c.rot_keys("RightUpperLeg", [(t, (th * 0.4, 0, 0)) for t, _, _, th, *_ in keys])
    c.rot_keys("LeftLowerLeg", [(t, (kn, 0, 0)) for t, _, _, _, kn, *_ in keys])
    c.rot_keys("RightLowerLeg", [(t, (kn * 0.6, 0, 0)) for t, _, _, _, kn, *_ in keys])
    c.rot_keys("Spine", [(t, (sx, 0, 0)) for t, *_, sx, _ in keys])
    c.pos_keys("Hips", [(t, (0, hy, 0)) for t, *_, hy in keys])
    c.event(0.05, "PlayPathMaker")
    c.event(0.6, "NextClimbState")
    c.event(1.2, "NextClimbState")
    c.event(1.9, "ResetPathMaker")
    return c


def scan_face():
    L = 3.0
    c = Clip("ScanFace", L, False)
    p = lambda t: TAU * t / L
    c.rot("Neck", lambda t: (-5, 10 * math.sin(p(t)), 0), 12)
    c.rot("Head", lambda t: (-10 + 3 * math.sin(2 * p(t)), 15 * math.sin(p(t)), 0), 12)
    c.rot("Spine", lambda t: (1, 0, 0), 1)
    arms_down(c, count=1)
    c.pos("Hips", lambda t: (0, HIPS_Y - 0.005, 0), 1)
    return c


def timing_only(name, length, loop):
    """A clip that moves no bones: the gun model's states only need their timing."""
    return Clip(name, length, loop)


def clips():
    walk = gait("Walk", 1.0, thigh=25, knee=55, lean=3, arm=20, elbow=18, bob=0.015,
                hips_y=HIPS_Y - 0.01, speed=1.4, stance=0.5)
    run = gait("Run", 0.7, thigh=40, knee=95, lean=10, arm=35, elbow=75, bob=0.03,
               hips_y=HIPS_Y - 0.05, speed=3.5, stance=0.35)
    back = reversed_clip(walk, "WalkBackward")
    back.pos_keys("Root", [(0, (0, 0, 0)), (1.0, (0, 0, -1.2))])
    sl = strafe_left()
    out = [idle(), walk, run, back, sl, mirrored(sl, "StrafeRight"),
           aim("AimRifle", (0, -50, -45), (0, -100, 0), (0, 80, 35), (0, 60, 0), chest_y=-10),
           aim("AimPistol", (0, -85, -5), (0, -10, 0), (0, 80, 5), (0, 25, 0), chest_y=0),
           *punches(), iron_rod_swing(), hit_reaction(), death(), get_up_front(), get_up_back(),
           swim(), talk(), climb(), scan_face(),
           timing_only("GunIdle", 1.0, True), timing_only("GunShoot", 0.15, False),
           timing_only("GunReload", 1.5, False)]
    return out


# ---------------------------------------------------------------- controllers

def param(name, kind, default=None):
    p = {"name": name, "type": kind}
    if default is not None:
        p["default"] = default
    return p


def cond(parameter, mode, threshold=None):
    c = {"parameter": parameter, "mode": mode}
    if threshold is not None:
        c["threshold"] = threshold
    return c


def tr(frm, to, conditions=(), duration=0.2, exit_time=None, offset=0.0):
    t = {"from": frm, "to": to, "conditions": list(conditions), "duration": duration}
    if exit_time is not None:
        t["hasExitTime"] = True
        t["exitTime"] = exit_time
    if offset:
        t["offset"] = offset
    return t


def state(name, clip=None, tree=None, tag="", speed=1.0):
    s = {"name": name}
    if tag:
        s["tag"] = tag
    if speed != 1.0:
        s["speed"] = speed
    if clip:
        s["clip"] = clip
    if tree:
        s["blendTree"] = tree
    return s


def strafe_tree():
    return {"type": "2D", "parameters": ["AxisX", "AxisY"], "children": [
        {"clip": "Idle", "position": [0, 0]},
        {"clip": "Walk", "position": [0, 1]},
        {"clip": "WalkBackward", "position": [0, -1]},
        {"clip": "StrafeLeft", "position": [-1, 0]},
        {"clip": "StrafeRight", "position": [1, 0]},
    ]}


def humanoid_controller():
    locomotion = {"type": "1D", "parameter": "Move", "children": [
        {"clip": "Idle", "threshold": 0}, {"clip": "Walk", "threshold": 1},
        {"clip": "Run", "threshold": 2}]}
    grounded = {"type": "1D", "parameter": "State", "children": [
        {"blendTree": locomotion, "threshold": 1},
        {"blendTree": strafe_tree(), "threshold": 2},
        {"blendTree": strafe_tree(), "threshold": 3}]}
    base = {
        "name": "Base Layer", "weight": 1, "ikPass": True, "defaultState": "Grounded",
        "states": [
            state("Grounded", tree=grounded, tag="Locomotion"),
            state("Punch 1", "Punch1", tag="Attack"),
            state("Punch 2", "Punch2", tag="Attack"),
            state("Punch 3", "Punch3", tag="Attack"),
            state("Iron Rod Hit", "IronRodSwing", tag="Attack"),
            state("Hit", "HitReaction"),
            state("Death", "Death", tag="Dead"),
            state("Get Up Front", "GetUpFront", tag="GetUp"),
            state("Get Up Back", "GetUpBack", tag="GetUp"),
            state("Swim", "Swim", tag="Swim"),
            state("Climb", "Climb", tag="Climb"),
            state("Talking", "Talk"),
            state("Scan Face", "ScanFace"),
        ],
        "transitions": [
            tr("Any", "Death", [cond("Death", "If")], 0.15),
            tr("Any", "Climb", [cond("Climb", "If")], 0.1),
            tr("Any", "Swim", [cond("Swimming", "If")], 0.3),
            tr("Swim", "Grounded", [cond("Swimming", "IfNot")], 0.3),
            tr("Grounded", "Punch 1", [cond("CanAttack", "If"), cond("HoldingWeapon", "IfNot")], 0.1),
            # A combo press between half-way and 0.85 chains the next hit; the short fade ends
            # before the clip's last frame, where its ResetAttackState event sits.
            tr("Punch 1", "Punch 2", [cond("CanAttackCombo", "If")], 0.05, exit_time=0.5),
            tr("Punch 1", "Grounded", [], 0.15, exit_time=0.85),
            tr("Punch 2", "Punch 3", [cond("CanAttackComboFinish", "If")], 0.05, exit_time=0.5),
            tr("Punch 2", "Grounded", [], 0.15, exit_time=0.85),
            tr("Punch 3", "Grounded", [], 0.2, exit_time=0.85),
            tr("Grounded", "Iron Rod Hit", [cond("IronRodHit", "If")], 0.1),
            tr("Iron Rod Hit", "Grounded", [], 0.15, exit_time=0.9),
            tr("Grounded", "Hit", [cond("Hit", "If")], 0.05),
            tr("Hit", "Grounded", [], 0.2, exit_time=0.85),
            tr("Climb", "Grounded", [], 0.2, exit_time=0.95),
            tr("Get Up Front", "Grounded", [], 0.25, exit_time=0.9),
            tr("Get Up Back", "Grounded", [], 0.25, exit_time=0.9),
            tr("Grounded", "Talking", [cond("Talking", "If")], 0.25),
            tr("Talking", "Grounded", [], 0.3, exit_time=2.0),
            tr("Grounded", "Scan Face", [cond("ScanFace", "If")], 0.25),
            tr("Scan Face", "Grounded", [], 0.3, exit_time=1.0),
        ],
    }
    emotes = {
        "name": "Emotes", "weight": 0, "defaultState": "Empty",
        "states": [state("Empty"), state("Emote Talk", "Talk"), state("Emote Scan", "ScanFace")],
        "transitions": [tr("Emote Scan", "Empty", [], 0.3, exit_time=1.0)],
    }
    upper = {
        "name": "Upper Body", "weight": 1, "defaultState": "Empty",
        "mask": ["Spine", "Chest", "Neck", "Head", "LeftShoulder", "LeftUpperArm",
                 "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm",
                 "RightHand"],
        "states": [state("Empty"), state("Aim Rifle", "AimRifle"), state("Aim Pistol", "AimPistol")],
        "transitions": [
            tr("Empty", "Aim Rifle", [cond("HoldingWeapon", "If"), cond("Swimming", "IfNot"),
                                      cond("WeaponType", "Equals", 0)], 0.25),
            tr("Empty", "Aim Pistol", [cond("HoldingWeapon", "If"), cond("Swimming", "IfNot"),
                                       cond("WeaponType", "Equals", 1)], 0.25),
            tr("Aim Rifle", "Empty", [cond("HoldingWeapon", "IfNot")], 0.25),
            tr("Aim Pistol", "Empty", [cond("HoldingWeapon", "IfNot")], 0.25),
            tr("Any", "Empty", [cond("Swimming", "If")], 0.2),
        ],
    }
    return {
        "name": "Humanoid",
        "parameters": [
            param("Move", "Float", 0), param("AxisX", "Float", 0), param("AxisY", "Float", 0),
            param("Speed", "Float", 1), param("State", "Float", 1),
            param("Grounded", "Bool", True), param("HoldingWeapon", "Bool", False),
            param("Swimming", "Bool", False), param("CanAttack", "Bool", False),
            param("CanAttackCombo", "Bool", False), param("CanAttackComboFinish", "Bool", False),
            param("WeaponType", "Int", 0),
            param("Climb", "Trigger"), param("Death", "Trigger"), param("Talking", "Trigger"),
            param("ScanFace", "Trigger"), param("IronRodHit", "Trigger"), param("Hit", "Trigger"),
            param("LeftFootCurve", "Float", 0), param("RightFootCurve", "Float", 0),
        ],
        "layers": [base, emotes, upper],
    }


def npc_controller():
    return {
        "name": "Npc",
        "parameters": [
            param("isWalking", "Bool", False), param("isRunning", "Bool", False),
            param("isAttacking", "Bool", False), param("isShooting", "Bool", False),
            param("walk", "Bool", False), param("idle", "Bool", False),
            param("Death", "Trigger"), param("Talking", "Trigger"), param("ScanFace", "Trigger"),
            param("Hit", "Trigger"),
            param("LeftFootCurve", "Float", 0), param("RightFootCurve", "Float", 0),
        ],
        "layers": [{
            "name": "Base Layer", "weight": 1, "ikPass": True, "defaultState": "Idle",
            "states": [
                state("Idle", "Idle"), state("Walk", "Walk"), state("Run", "Run"),
                state("Attack", "Punch2", tag="Attack"), state("Shoot", "AimRifle"),
                state("Death", "Death", tag="Dead"), state("Talking", "Talk"),
                state("Scan Face", "ScanFace"), state("Hit", "HitReaction"),
            ],
            "transitions": [
                tr("Any", "Death", [cond("Death", "If")], 0.15),
                tr("Idle", "Run", [cond("isRunning", "If")], 0.2),
                tr("Idle", "Walk", [cond("isWalking", "If")], 0.2),
                tr("Idle", "Walk", [cond("walk", "If")], 0.2),
                tr("Walk", "Run", [cond("isRunning", "If")], 0.2),
                tr("Walk", "Idle", [cond("isWalking", "IfNot"), cond("walk", "IfNot")], 0.2),
                tr("Run", "Walk", [cond("isRunning", "IfNot"), cond("isWalking", "If")], 0.2),
                tr("Run", "Idle", [cond("isRunning", "IfNot"), cond("isWalking", "IfNot")], 0.2),
                tr("Idle", "Attack", [cond("isAttacking", "If")], 0.1),
                tr("Walk", "Attack", [cond("isAttacking", "If")], 0.1),
                tr("Run", "Attack", [cond("isAttacking", "If")], 0.1),
                tr("Attack", "Idle", [cond("isAttacking", "IfNot")], 0.15, exit_time=0.9),
                tr("Idle", "Shoot", [cond("isShooting", "If")], 0.2),
                tr("Walk", "Shoot", [cond("isShooting", "If")], 0.2),
                tr("Shoot", "Idle", [cond("isShooting", "IfNot")], 0.2),
                tr("Idle", "Talking", [cond("Talking", "If")], 0.25),
                tr("Talking", "Idle", [], 0.3, exit_time=2.0),
                tr("Idle", "Scan Face", [cond("ScanFace", "If")], 0.25),
                tr("Scan Face", "Idle", [], 0.3, exit_time=1.0),
                tr("Idle", "Hit", [cond("Hit", "If")], 0.05),
                tr("Walk", "Hit", [cond("Hit", "If")], 0.05),
                tr("Hit", "Idle", [], 0.2, exit_time=0.85),
            ],
        }],
    }


def talking_controller():
    return {
        "name": "Talking",
        "parameters": [param("Talking", "Trigger")],
        "layers": [{
            "name": "Base Layer", "weight": 1, "defaultState": "Talking",
            "states": [state("Talking", "Talk")],
            "transitions": [tr("Talking", "Talking", [cond("Talking", "If")], 0.3)],
        }],
    }


def gun_controller():
    return {
        "name": "Gun",
        "parameters": [param("ShootTrigger", "Trigger")],
        "layers": [{
            "name": "Base Layer", "weight": 1, "defaultState": "Idle",
            "states": [state("Idle", "GunIdle"), state("Shoot", "GunShoot"),
                       state("Reload", "GunReload")],
            "transitions": [
                tr("Idle", "Shoot", [cond("ShootTrigger", "If")], 0),
                tr("Shoot", "Idle", [], 0, exit_time=1.0),
                tr("Reload", "Idle", [], 0, exit_time=1.0),
            ],
        }],
    }


def dumps(v, indent=0):
    """JSON with a key or a short record on one line, so the files read as tables."""
    pad = " " * indent
    if isinstance(v, list) and all(not isinstance(e, (list, dict)) for e in v):
        return json.dumps(v)
    flat = lambda e: not isinstance(e, (list, dict)) or (
        isinstance(e, list) and all(not isinstance(x, (list, dict)) for x in e))
    if isinstance(v, dict) and len(json.dumps(v)) <= 96 and all(flat(e) for e in v.values()):
        return json.dumps(v)
    if isinstance(v, list):
        if not v:
            return "[]"
        inner = ",\n".join(pad + "  " + dumps(e, indent + 2) for e in v)
        return "[\n" + inner + "\n" + pad + "]"
    if isinstance(v, dict):
        inner = ",\n".join(pad + "  " + json.dumps(k) + ": " + dumps(e, indent + 2)
                           for k, e in v.items())
        return "{\n" + inner + "\n" + pad + "}"
    return json.dumps(v)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(dumps(data) + "\n")


def main():
    for c in clips():
        write(os.path.join(OUT, "Clips", c.name + ".json"), c.to_json())
    for ctrl in (humanoid_controller(), npc_controller(), talking_controller(), gun_controller()):
        write(os.path.join(OUT, "Controllers", ctrl["name"] + ".json"), ctrl)


if __name__ == "__main__":
    main()
