#!/usr/bin/env python3
"""Writes assets/Resources/Prison/Days/Day1.json .. Day10.json, the ten prison days.

Each day is an objective chain (with what the autoplay does for each objective), a time limit,
a reward table and the objects the day places in the prison map (tools/make_prison_map.py).
Objects start from the prefabs under assets/Resources/Prison/Prefabs. Run from the repository
root; the output is committed.
"""
import json
import os

PREFABS = "Prison/Prefabs/"
# The player's cell is the third from the west; its gate faces the corridor.
CELL = (-14.0, -19.5)
CELL_GATE = (-14.0, -17.0)


def v3(x, y, z):
    return [round(float(x), 3), round(float(y), 3), round(float(z), 3)]


def zone(name, x, z, size=(2.5, 2, 2.5), active=True):
    """A walk-in objective marker: the player entering it completes the objective once."""
    return {"prefab": PREFABS + "ObjectiveMarker", "name": name, "position": v3(x, 1, z),
            "active": active, "set": {"BoxCollider": {"size": list(size)}}}


def water_zone(name, x, z, size=(1.6, 0.95, 2.4)):
    """A marker under the surface of the flooded drain: only a swimmer's body reaches into it,
    as its top stays below the yard floor and the drain's wall tops (the surface, y 0)."""
    top = -0.15
    return {"prefab": PREFABS + "ObjectiveMarker", "name": name, "position": v3(x, top, z),
            "set": {"BoxCollider": {"size": list(size), "center": [0, -size[1] / 2, 0]}}}


def beacon(name, x, z, y=0.0):
    """A marker a player walks to; something else there completes the objective."""
    return {"name": name, "position": v3(x, y, z)}


def gate(name, x, z, yaw=0, cell=True, auto_close=False):
    return {"prefab": PREFABS + "CellGate", "name": name, "position": v3(x, 0, z),
            "rotation": [0, yaw, 0],
            "set": {"CellGateOpen": {"Iscelldoor": cell, "isautomaticclose": auto_close}}}


def door(name, x, z, yaw=0, **fields):
    d = {"prefab": PREFABS + "InteriorDoor", "name": name, "position": v3(x, 0, z),
         "rotation": [0, yaw, 0]}
    if fields:
        d["set"] = {"CellGateOpen": fields}
    return d


def waypoints(prefix, points):
    return [{"name": f"{prefix}{i + 1}", "position": v3(x, 0, z)} for i, (x, z) in
            enumerate(points)]


def guard(name, x, z, route, radius=6.0, health=100, extra=None):
    g = {"prefab": PREFABS + "SpawnedGuard", "name": name, "position": v3(x, 0, z),
         "set": {"NpcTeaseBehave": {"radius": radius, "isnpcSpawn": False,
                                    "maxhealth": health, "currenthealth": health,
                                    "patrolPoints": [f"{name}Waypoint{i + 1}"
                                                     for i in range(len(route))]}}}
    if extra:
        g["set"]["NpcTeaseBehave"].update(extra)
    return [g] + waypoints(f"{name}Waypoint", route)


def dialogue(name, speaker, lines, active=False):
    """A chat that starts when its object is activated (by a zone or a meeting spot)."""
    return {"name": name, "active": active, "components": [{
        "type": "InstructionManager", "instructionGameObject": "InstructionPanel",
        "GuardinstructionText": "GuardInstructionText",
        "PlayerinstructionText": "PlayerInstructionText", "okButton": "DialogueOkButton",
        "CriminalObject": speaker, "instructionDelay": 0.5,
        "instructionAttributeList": [
            {"bossInstruction": l[0], "isReplay": len(l) > 1, "replayMessage": list(l[1:])}
            for l in lines]}]}


def dialogue_panel():
    return {"prefab": PREFABS + "DialoguePanel", "name": "DialoguePanel"}


def objective(text, marker, action="walk", **bot):
    o = {"instruction": text, "marker": marker, "bot": {"action": action}}
    o["bot"].update({k: v for k, v in bot.items() if k in ("target", "clue", "via")})
    if "kills" in bot:
        o["kills"] = bot["kills"]
    if bot.get("task"):
        o["taskPanel"] = True
    return o


def rewards(day):
    return {"coins": [{"from": 0, "to": 30, "amount": 100 * day},
                      {"from": 31, "to": 60, "amount": 200 * day},
                      {"from": 61, "to": 100, "amount": 300 * day}],
            "gems": [{"from": 0, "to": 100, "amount": day}]}


def day_file(day, name, brief, minutes, objectives, objects, **extra):
    d = {"day": day, "name": name, "brief": brief, "minutes": minutes, "seconds": 0,
         "objectiveCount": len(objectives), "spawn": v3(CELL[0], 0.02, CELL[1]), "spawnYaw": 0,
         "cellGate": "PlayerCellGate"}
    d.update(rewards(day))
    d.update(extra)
    d["objectives"] = objectives
    d["objects"] = [gate("PlayerCellGate", *CELL_GATE)] + objects
    return d


DAYS = {}


def inmate(name, x, z, route, radius=5.0, health=60, extra=None, tag="NPC"):
    """An inmate on a waypoint loop (it fights the player once he finds him, as inmates do)."""
    n = {"name": name, "tag": tag, "position": v3(x, 0, z), "components": [
        {"type": "NavMeshAgent", "speed": 1.6, "stoppingDistance": 0.5, "radius": 0.3,
         "height": 1.8},
        {"type": "Rigidbody", "mass": 70, "isKinematic": True},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "CapsuleCollider", "isTrigger": True, "radius": 0.45, "height": 1.8,
         "center": [0, 0.9, 0]},
        {"type": "NpcBehaveforNewAI", "maxhealth": health, "currenthealth": health,
         "radius": radius, "waypoints": [f"{name}Waypoint{i + 1}" for i in range(len(route))]}]}
    if extra:
        n["components"][-1].update(extra)
    return [n] + waypoints(f"{name}Waypoint", route)


def talker(name, x, z, yaw=180):
    """An inmate who stands and talks (a dialogue's speaker)."""
    return {"name": name, "tag": "NPC", "position": v3(x, 0, z), "rotation": [0, yaw, 0],
            "components": [
                {"type": "Rigidbody", "mass": 70, "isKinematic": True},
                {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8,
                 "center": [0, 0.9, 0]}]}


def note(name, x, z, text, y=1.2, yaw=0):
    """A note on the wall: using it shows its text (the codes are on such notes)."""
    return {"name": name, "layer": 9, "position": v3(x, y, z), "rotation": [0, yaw, 0],
            "components": [{"type": "BoxCollider", "size": [0.6, 0.45, 0.12]},
                           {"type": "PrisonNote", "text": text}]}


def panel_opener(name, x, z, panel, y=1.2, yaw=0):
    """A wall keypad or lock: using it brings up its on-screen panel."""
    return {"name": name, "layer": 9, "position": v3(x, y, z), "rotation": [0, yaw, 0],
            "components": [{"type": "BoxCollider", "size": [0.5, 0.6, 0.2]},
                           {"type": "PanelInteract", "panel": panel}]}


def keypad_panel(name, combo, unlock=(), lock=()):
    """The on-screen numeric keypad; the right combination completes the objective once."""
    return {"prefab": PREFABS + "KeypadPanel", "name": name, "active": False,
            "set": {"Keypad": {"keypadCombo": combo, "unlockObjects": list(unlock),
                               "lockedObjects": [name] + list(lock)}}}


def dial_panel(name, sequences, unlock=(), lock=()):
    return {"prefab": PREFABS + "DialLockPanel", "name": name, "active": False,
            "set": {"LockDialSequence": {"dailSequenceList": sequences,
                                         "totalRounds": len(sequences),
                                         "unlockObjects": list(unlock),
                                         "lockedObjects": [name] + list(lock)}}}


def blocker(name, x, z, size, active=True):
    """A closed door slab that a lock's grant takes away."""
    return {"name": name, "layer": 10, "active": active, "position": v3(x, size[1] / 2, z),
            "components": [{"type": "BoxCollider", "size": list(size)}]}


def security_camera(name, x, z, cone_centre, cone_size, spawner):
    """A camera on the wall with its view cone on the floor: entering the cone rings the alarm."""
    cx, cz = cone_centre
    return [{"name": name, "position": v3(x, 2.8, z), "children": [
                {"name": name + "Body", "layer": 10,
                 "components": [{"type": "BoxCollider", "size": [0.3, 0.25, 0.45]}]}]},
            {"name": name + "Cone", "layer": 2, "position": v3(cx, 1, cz), "components": [
                {"type": "BoxCollider", "isTrigger": True, "size": list(cone_size)},
                {"type": "MeshRenderer", "mesh": "Box", "size": list(cone_size),
                 "color": [1, 0.92156863, 0.015686275, 0.3]},
                {"type": "SecurityCameraDetector", "_NPCSpawner": spawner}]}]


def spawner(name, count=None):
    c = {"type": "NPCSpawner", "npcPrefab": PREFABS + "SpawnedGuard", "spawnDistance": 3}
    if count:
        c["npcCount"] = count
    return {"name": name, "active": False, "components": [c]}


def alarm_light(name, x, z):
    return {"name": name, "active": False, "position": v3(x, 2.9, z), "components": [
        {"type": "PointLight", "color": [1, 0.1, 0.05], "intensity": 2.5, "range": 9}]}


def hint(name, text, y):
    return {"name": name, "active": False, "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
         "sizeDelta": [900, 90], "anchoredPosition": [0, y]},
        {"type": "Text", "text": text, "fontSize": 40, "alignment": "MiddleCenter",
         "color": "#FFF4C0", "raycastTarget": False}]}


def day1():
    end = (-14.0, -14.5)  # the tutorial's end, in the corridor outside the cell
    steps = [("TutorialStep1", (-14, -17.5), "Push the joystick up to walk out of your cell",
              "Walk out of your cell"),
             ("TutorialStep2", (-14, -16), "Drag on the right half of the screen to look around",
              "Look around you"),
             ("TutorialStep3", (-14, -15), "Tap the punch button", "Throw a punch")]
    objs = [dialogue_panel(),
            {"name": "TutorialHints", "components": [
                {"type": "Canvas", "sortingOrder": 11, "scaleMode": "ScaleWithScreenSize",
                 "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
                {"type": "RectTransform"}],
             "children": [hint(n + "Hint", h, 160) for n, _, h, _ in steps]}]
    objs += [{"name": n + "Marker", "active": False, "position": v3(x, 0, z)}
             for n, (x, z), _, _ in steps]
    objs += [{"name": "AfterTutorial", "active": False},
             {"name": "TutorialManager", "components": [{
                 "type": "TetorialManager", "UiJoystick": "Joystick", "UITouchpad": "TouchPad",
                 "UIpuch": "PunchButton", "NextgameObjecttoPlay": "AfterTutorial",
                 "_Camera_Raycast": "InteractionRay",
                 "TetorialObject": [{"TetorialObject": n + "Marker",
                                     "TetorialObjectUi": n + "Hint",
                                     "TetorialObjectInstruction": i}
                                    for n, _, _, i in steps]}]},
             {"name": "TutorialEnd", "position": v3(end[0], 1, end[1]), "components": [
                 {"type": "BoxCollider", "isTrigger": True, "size": [3, 2, 1.5]},
                 {"type": "lastobject", "NextObject": "AfterTutorial",
                  "PreviousObject": "TutorialInmate"}]}]
    # The cellmate walks down the corridor while the new fish learns the ropes, and stops at
    # his last waypoint looking at the cell.
    objs.append({"name": "Cellmate", "tag": "NPC", "position": v3(-6, 0, -13), "components": [
        {"type": "NavMeshAgent", "speed": 1.4, "stoppingDistance": 0.3, "radius": 0.3,
         "height": 1.8},
        {"type": "Rigidbody", "mass": 70, "isKinematic": True},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "CutsceneController", "waypoints": ["CellmateWay1", "CellmateWay2"],
         "LookAfterObejct": "PlayerCellGate"}]})
    objs += waypoints("CellmateWay", [(-8, -13), (-11, -15.5)])
    objs += [zone("CanteenSpot", -16, -4), zone("BackToCell", CELL[0], CELL[1] + 0.5)]
    return day_file(1, "Day 1: The New Fish",
                    "Your first day inside. Learn the ropes: walk to the canteen, then get back "
                    "to your cell before the count.", 4,
                    [objective("Walk to the canteen", "CanteenSpot", via=["TutorialEnd"]),
                     objective("Back to your cell before the count", "BackToCell")], objs,
                    spawn=v3(end[0], 0.02, end[1]), tutorialSpawn=v3(CELL[0], 0.02, CELL[1]),
                    tutorialObject="TutorialManager")


def day2():
    objs = [dialogue_panel(),
            zone("MeetingSpot", -2, 12, size=(3, 2, 3)),
            talker("Lifer1", -3.2, 13.8, yaw=150), talker("Lifer2", -0.8, 13.8, yaw=210),
            dialogue("LiferTalk", "Lifer1", [
                ("So you're the new fish. We run this yard.", "I just want to do my time."),
                ("Time costs. The guard room keeps the spare keys. Bring us one.",
                 "And if I don't?"),
                ("Then you'd better be quick. The camera by the guard room never sleeps.",)]),
            {"prefab": PREFABS + "PickItem", "name": "SpareKey", "position": v3(20, 0.9, -19)},
            spawner("AlarmGuards", 2)]
    objs += security_camera("GuardRoomCamera", 8.4, -11, (11.5, -13.5), (3, 2, 3),
                            "AlarmGuards")
    objs.append(zone("BackToCell", CELL[0], CELL[1] + 0.5))
    return day_file(2, "Day 2: Yard Politics",
                    "Two lifers want a word with you in the yard. Hear them out, then do what "
                    "they ask and be back in your cell before the count.", 4,
                    [objective("Meet the two lifers in the yard", "MeetingSpot"),
                     objective("Take the spare key from the guard room", "SpareKey",
                               via=["GuardRoomWay1"]),
                     objective("Back to your cell before the guards get you", "BackToCell")],
                    objs + waypoints("GuardRoomWay", [(6, -13.5)]))


def day3():
    objs = [dialogue_panel(),
            {"prefab": PREFABS + "IronRod", "name": "IronRod", "position": v3(-20, 0.9, -6)}]
    objs += guard("HallGuard", 0, -4, [(-4, -6), (4, -6), (4, 2), (-4, 2)], radius=5)
    objs.append(zone("OfficeSpot", 18, -6))
    objs.append(door("OfficeDoor", 8, -3, yaw=90))
    return day_file(3, "Day 3: Iron",
                    "A rod lies loose under a canteen table. With it, the hall guard is no "
                    "match. The warden's office is open tonight.", 4,
                    [objective("Find the loose iron rod in the canteen", "IronRod", "use",
                               target="IronRod"),
                     objective("Knock out the hall guard", "HallGuard", "fight",
                               target="HallGuard", kills=1),
                     objective("Slip into the warden's office", "OfficeSpot")], objs)


def day4():
    objs = [note("DialScrawl", -23.8, -2, "Scratched under a table: 3 1 4, then 1 5 9",
                 yaw=90),
            panel_opener("CabinetLock", 22.7, -8, "CabinetDialPanel", yaw=-90),
            dial_panel("CabinetDialPanel", ["314", "159"], unlock=["CabinetOpen"]),
            {"name": "CabinetOpen", "active": False, "position": v3(22, 0.05, -8)},
            zone("BackToCell", CELL[0], CELL[1] + 0.5)]
    objs += security_camera("HallCamera", 7.6, 3.6, (5.5, 1.5), (3, 2, 3), "AlarmGuards")
    objs.append(spawner("AlarmGuards"))
    return day_file(4, "Day 4: The Cabinet",
                    "The warden keeps the duty rota in a cabinet with a dial lock. Someone "
                    "scratched its sequence under a canteen table.", 5,
                    [objective("Read the scratches in the canteen", "DialScrawl", "use",
                               target="DialScrawl"),
                     objective("Open the warden's cabinet", "CabinetLock", "dial",
                               target="CabinetLock", clue="DialScrawl"),
                     objective("Back to your cell", "BackToCell")], objs)


def day5():
    objs = [note("GuardNote", -8.3, -7, "Guard room door: 2 7 4 8", yaw=-90),
            panel_opener("GuardRoomKeypad", 7.8, -12.2, "GuardRoomKeypadPanel", yaw=-90),
            keypad_panel("GuardRoomKeypadPanel", 2748, lock=["GuardRoomBar"]),
            blocker("GuardRoomBar", 8, -13.5, (0.3, 2.5, 1.6)),
            zone("LockerSpot", 21.5, -18.5),
            zone("YardGateSpot", 0, 28)]
    objs += guard("YardGuard", 10, 18, [(10, 18), (16, 24), (16, 10)], radius=5)
    return day_file(5, "Day 5: Guard Room",
                    "A careless guard wrote the guard-room code on a note in the canteen. "
                    "Get in, search the lockers, then check the yard gate.", 5,
                    [objective("Find the note the guard dropped", "GuardNote", "use",
                               target="GuardNote"),
                     objective("Open the guard-room keypad", "GuardRoomKeypad", "code",
                               target="GuardRoomKeypad", clue="GuardNote"),
                     objective("Search the lockers", "LockerSpot"),
                     objective("Check the yard gate", "YardGateSpot")], objs)


def day6():
    lights = [alarm_light(f"AlarmLight{i + 1}", x, z)
              for i, (x, z) in enumerate([(-16, -13.5), (0, -13.5), (0, -3), (-16, -3)])]
    objs = lights + [
        {"name": "AlarmSwitch", "layer": 9, "position": v3(23.7, 1.0, -14),
         "rotation": [0, -90, 0],
         "components": [{"type": "BoxCollider", "size": [0.4, 0.5, 0.2]},
                        {"type": "AlarmInteraction"}]},
        {"name": "OfficeKey", "position": v3(16, 1, -19), "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": [1.2, 2, 1.2]},
            {"type": "KeyPickup"}]},
        door("OfficeDoor", 8, -3, yaw=90, LockedObject="OfficeDoorLocked"),
        {"name": "OfficeDoorLocked", "active": False, "position": v3(7.6, 2.2, -3)},
        zone("OfficeSpot", 16, -6),
        zone("YardSpot", 0, 8)]
    return day_file(6, "Day 6: Lights Out",
                    "The alarm went off in the night and the block is lit red. Kill the alarm "
                    "in the guard room, find the office key and get out through the office.", 5,
                    [objective("Shut off the alarm in the guard room", "AlarmSwitch", "use",
                               target="AlarmSwitch"),
                     objective("Take the office key from the guard-room table", "OfficeKey"),
                     objective("Get into the warden's office", "OfficeSpot",
                               via=["OfficeDoorWay1"]),
                     objective("Out to the yard", "YardSpot")],
                    objs + waypoints("OfficeDoorWay", [(6.5, -3)]),
                    alarmLights=[f"AlarmLight{i + 1}" for i in range(4)])


def day7():
    objs = [note("BoardCode", -12, 3.8, "On the notice board: the hall lock is 5 8 2", yaw=180),
            # The digits tapped so far, shown while the close-up is on.
            {"name": "CodeDisplayCanvas", "components": [
                {"type": "Canvas", "sortingOrder": 12, "scaleMode": "ScaleWithScreenSize",
                 "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
                {"type": "RectTransform"}],
             "children": [{"name": "CodeDisplay", "components": [
                 {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                  "sizeDelta": [400, 120], "anchoredPosition": [0, -120]},
                 {"type": "Text", "fontSize": 72, "alignment": "MiddleCenter",
                  "color": "#FFFFFF", "raycastTarget": False}]}]},
            {"name": "KeypadCloseUp", "active": False, "position": v3(-1.4, 1.3, 3.0),
             "components": [{"type": "Camera", "fieldOfView": 40}]},
            {"name": "CodeKeypad", "layer": 9, "position": v3(-1.4, 1.3, 3.8),
             "rotation": [0, 180, 0],
             "components": [{"type": "BoxCollider", "size": [0.5, 0.6, 0.2]},
                            {"type": "CodeInteractableObject", "LockedCamera": "KeypadCloseUp",
                             "_colliders": ["CodeBox1", "CodeBox2", "CodeBox3"]}],
             "children": [
                 {"name": "CodeBox" + str(i + 1), "position": v3(-0.15 + 0.15 * i, 0, 0.15),
                  "components": [{"type": "BoxCollider", "size": [0.12, 0.12, 0.05]},
                                 {"type": "InputSystemLockedBoxed", "KEY": 582,
                                  "InputSize": 3, "value": d, "display": "CodeDisplay"}]}
                 for i, d in enumerate([5, 8, 2])]},
            blocker("HallDoorShut", 0, 4, (1.8, 2.6, 0.3)),
            blocker("HallDoorOpen", 0.9, 4.9, (0.3, 2.6, 1.8), active=False),
            zone("YardSpot", 0, 9)]
    return day_file(7, "Day 7: Lockdown",
                    "The block is in lockdown and the hall door to the yard is shut. Its code "
                    "box takes three digits; someone pinned them to the notice board.", 6,
                    [objective("Read the notice board in the canteen", "BoardCode", "use",
                               target="BoardCode"),
                     objective("Open the hall door with its code box", "CodeKeypad", "codebox",
                               target="CodeKeypad", clue="BoardCode"),
                     objective("Out to the yard", "YardSpot")], objs,
                    doorOpen=["HallDoorShut"], doorClose=["HallDoorOpen"])


def day8():
    objs = [dialogue_panel(), talker("OldTimer", 12, 14, yaw=-90),
            dialogue("OldTimerTalk", "OldTimer", [
                ("Forty years in here, kid. The drain in the yard runs under the west fence.",
                 "Has anyone tried it?"),
                ("Plenty. The water's cold and the grate is loose. Keep your head down.",)]),
            {"name": "OldTimerZone", "position": v3(10.5, 1, 14), "components": [
                {"type": "BoxCollider", "isTrigger": True, "size": [2.5, 2, 2.5]},
                {"type": "ZoneDetector", "InstructionGameObject": "OldTimerTalk"}]},
            zone("TalkSpot", 10.5, 14),
            # The grate is at the drain's west end, across the water from its ramp (the drain's
            # east end, tools/make_prison_map.py): swimming is the only way there.
            water_zone("GrateSpot", -19.0, 19.0),
            # The way into the water and out: the ramp's top on the yard, its foot in the water.
            beacon("DrainRampTop", -11.0, 16.75), beacon("DrainRampFoot", -17.6, 16.75, y=-1.35),
            zone("BackToCell", CELL[0], CELL[1] + 0.5)]
    return day_file(8, "Day 8: The Old Timer",
                    "An old timer in the yard knows every crack in these walls. Hear him out, "
                    "swim the drain to its loose grate, and be back before the count.", 5,
                    [objective("Talk to the old timer in the yard", "TalkSpot"),
                     objective("Swim to the loose grate at the end of the drain", "GrateSpot",
                               "swim", via=["DrainRampTop", "DrainRampFoot"]),
                     objective("Back to your cell", "BackToCell")], objs)


def day9():
    objs = [zone("CanteenSpot", -16, -6), zone("BackToCell", CELL[0], CELL[1] + 0.5)]
    objs += inmate("Npc", -20, 0, [(-20, 0), (-12, 0), (-12, -6), (-20, -6)], radius=4,
                   health=60, tag="Npc")
    return day_file(9, "Day 9: The Snitch",
                    "Somebody told the warden about the drain. The snitch eats alone in the "
                    "canteen. Make sure he talks to nobody again.", 6,
                    [objective("Find the snitch in the canteen", "CanteenSpot"),
                     objective("Take the snitch down", "Npc", "fight", target="Npc"),
                     objective("Back to your cell", "BackToCell")], objs)


def day10():
    objs = [dialogue_panel(),
            {"name": "Helicopter", "position": v3(17, 3.5, 39), "children": [
                {"name": "HelicopterBody", "layer": 10, "position": v3(0, 1.1, 0),
                 "components": [{"type": "BoxCollider", "size": [2.2, 2.0, 5.0]}]}]},
            {"name": "Pilot", "position": v3(17, 3.5, 36.5)},
            dialogue("PilotTalk", "Pilot", [("Get in, get in! We are leaving!", "Go!")]),
            {"name": "HelipadZone", "position": v3(16, 4.5, 36.5), "components": [
                {"type": "BoxCollider", "isTrigger": True, "size": [3, 2, 2]},
                {"type": "ZoneDetector", "InstructionGameObject": "PilotTalk",
                 "HelicopterOff": "Helicopter"}]},
            zone("YardSpot", 0, 10),
            zone("GateSpot", 0, 32),
            zone("RampSpot", 4, 35.5)]
    return day_file(10, "Day 10: Over the Wall",
                    "Tonight is the night. A helicopter lands on the garage roof beyond the yard "
                    "fence. Get out of the block, through the gate and up the ramp.", 6,
                    [objective("Out to the yard", "YardSpot"),
                     objective("Through the yard gate", "GateSpot"),
                     objective("Up the garage ramp", "RampSpot"),
                     objective("Get to the helicopter", "HelipadZone", "walk",
                               target="HelipadZone"),
                     objective("Fly out", "HelipadZone", "wait")], objs)


for _n, _f in enumerate([day1, day2, day3, day4, day5, day6, day7, day8, day9, day10], 1):
    DAYS[_n] = _f


def main():
    out_dir = os.path.join("assets", "Resources", "Prison", "Days")
    os.makedirs(out_dir, exist_ok=True)
    for n in range(1, 11):
        d = DAYS[n]() if n in DAYS else generic(n)
        path = os.path.join(out_dir, f"Day{n}.json")
        with open(path, "w") as f:
            json.dump(d, f, indent=1)
            f.write("\n")
        print(f"{path}: {len(d['objectives'])} objectives, {len(d['objects'])} objects")


if __name__ == "__main__":
    main()
