#!/usr/bin/env python3
"""Writes the default rules set, data/Unitsets/Official 1900-2030.Pellwick.unitset.

The rules live here as tables so that every unit, building and technology is
written with every key its reader looks at; a key left out would read as 0,
"" or false. Edit the tables, run this script (or tools/make_data.py, which
calls it), then tools/check_unitset.py. tools/data_src/README.md explains the
design.

The file is 8-bit ASCII tag text with LF line ends and no comments: the tag
text has no comment syntax, so "<!-- -->" would become an element.
"""

import os
import sys

TITLE = "Official 1900-2030"
AUTHOR = "Pellwick"
# The file name has no version part (title.author.unitset), and the loader
# refuses a header whose Version differs from it, so Version stays empty.
VERSION = ""
FILE_NAME = "%s.%s.unitset" % (TITLE, AUTHOR)
FILE_UID = "Pellwick-Official-1900-2030-R1"
APP_VERSION = "1.0"
SUBSETS = ["Standard"]

# Combat unit types; the order fixes their ids (1, 2, ...).
# Terrain index: 0 none, 1 water, 2 coastal water, 3 Arctic, 4 Desert,
# 5 Plains, 6 Forest, 7 Road, 8 City, 9 Mountain, 10 Air, 11 Swamp.
# The text reader takes i0..i10; i11 is written for completeness and ignored.
COMBAT_TYPES = [
    # name, colour, block, draw order, fort, landed/docked type, entrenched, defence by terrain
    ("Infantry", "Green", 1, 2, 2.0, "", 1.0,
     [1.0, 0.0, 0.0, 1.0, 0.9, 1.0, 1.5, 1.0, 2.0, 2.0, 1.0, 1.25]),
    ("Armour", "LightGreen", 1, 2, 1.3, "", 0.4,
     [1.0, 0.0, 0.0, 0.8, 1.0, 1.0, 0.7, 1.0, 1.2, 0.8, 1.0, 0.6]),
    ("Artillery", "Yellow", 0, 1, 1.8, "", 0.8,
     [1.0, 0.0, 0.0, 0.9, 0.9, 1.0, 1.2, 1.0, 1.6, 1.5, 1.0, 1.0]),
    ("Aircraft", "LightBlue", 0, 5, 1.0, "Parked Aircraft", 0.0,
     [1.0] * 12),
    ("Parked Aircraft", "LightBlue", 0, 1, 1.0, "", 0.0,
     [1.0] * 12),
    ("Surface Ship", "Blue", 1, 3, 1.0, "Docked Ship", 0.0,
     [1.0, 1.0, 0.9, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0]),
    ("Docked Ship", "Blue", 0, 3, 1.0, "", 0.0,
     [1.0] * 12),
    ("Submarine", "Blue", 0, 0, 1.0, "Docked Ship", 0.0,
     [1.0, 1.0, 0.8, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0]),
    ("Missile", "Red", 0, 6, 1.0, "Parked Aircraft", 0.0,
     [1.0] * 12),
]
CT = [c[0] for c in COMBAT_TYPES]

# Movement unit types: name, element, speed factor by terrain, upkeep factor by terrain.
MOVEMENT_TYPES = [
    ("Foot", "Land",
     [1.0, 0.0, 0.0, 0.6, 0.8, 1.0, 0.7, 1.5, 1.0, 0.5, 0.0, 0.5],
     [1.0, 1.0, 1.0, 1.5, 1.25, 1.0, 1.0, 1.0, 1.0, 1.25, 1.0, 1.25]),
    ("Tracked", "Land",
     [1.0, 0.0, 0.0, 0.5, 0.9, 1.0, 0.5, 1.6, 0.8, 0.25, 0.0, 0.25],
     [1.0, 1.0, 1.0, 2.0, 1.5, 1.0, 1.0, 1.0, 1.0, 1.5, 1.0, 1.5]),
    ("Towed", "Land",
     [1.0, 0.0, 0.0, 0.4, 0.6, 0.8, 0.4, 1.5, 1.0, 0.2, 0.0, 0.2],
     [1.0, 1.0, 1.0, 1.75, 1.5, 1.0, 1.0, 1.0, 1.0, 1.5, 1.0, 1.5]),
    ("Ship", "Water",
     [1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0],
     [1.0] * 12),
    ("Aircraft", "Air",
     [1.0] * 12,
     [1.0] * 12),
    ("Rocket", "Air",
     [1.0] * 12,
     [1.0] * 12),
]

CATEGORIES = ["Militia", "Infantry", "Engineers", "Mechanised", "Armour",
              "Artillery", "Air Defence", "Fighter", "Bomber", "Strike",
              "Air Transport", "Missile", "Transport Ship", "Destroyer",
              "Cruiser", "Battleship", "Submarine", "Carrier"]

SUBMERGED = "Submerged"

# Unit defaults; each unit below overrides what differs.
UNIT_DEFAULTS = dict(
    special=0, notes="", view=40.0, view_tags={}, radar=0.0, tags=[],
    prereqs=[], iron=0.0, food=0.1, oil=0.0, hp=10, speed=25.0, limit=0.0,
    missile=0, land_after=1, waypoints=1, size=1,
    cap=0, cap_tags=[], dropoff=0, pickup=0, launch_air=0, landing_pad=0,
    combat=1, can_attack=1, rearm=1,
    cap_city=0, cap_res=0, cap_air=0, dmg_air=0, destroy_air=0,
    self_destruct=0, blast=0.0, tracks=1,
    pop_hit=0.0, pop_deaths=0.0, bld_hit=0.0, bld_dmg=0, prod_hit=0.0, prod_dmg=0,
    city=None, city_always=0,
    attacks={}, edamage=1, edamage_p=20,
    entrench=0.0, defense=2.0, lod=0.0,
    airfields=0, airfield_time=0.0, air_repair=0.0, cargo=0.0, freighter=0,
    upgrade="",
)


def atk(tohit, dmg, rng=5.0, p=1, always=0, srange=0):
    return dict(tohit=tohit, dmg=dmg, rng=rng, p=p, always=always, srange=srange)


def ground(inf, arm, art, air, prk, dck, dmg, rng=5.0, shp=0.0, shp_rng=None):
    """Attacks of a ground unit by the combat types it can reach."""
    a = {"Infantry": atk(inf, dmg, rng), "Armour": atk(arm, dmg, rng),
         "Artillery": atk(art, dmg, rng), "Aircraft": atk(air, dmg, 5.0, 3),
         "Parked Aircraft": atk(prk, dmg, 5.0, 2), "Docked Ship": atk(dck, dmg, rng, 3)}
    if shp:
        a["Surface Ship"] = atk(shp, dmg, shp_rng or rng, 3)
    return a


def flyer(dmg, **by_type):
    """Attacks of an aircraft: type name -> (to-hit, priority 1 first)."""
    return {ct.replace("_", " "): atk(v[0], dmg, 5.0, v[1]) for ct, v in by_type.items()}


FOOT_TAGS = ["Ground", "Foot"]
VEHICLE_TAGS = ["Ground", "Vehicle"]

UNITS = [
    # ---- land, era 1 ----
    dict(name="Militia", ext="Militia", image="Militia", cat="Militia",
         ctype="Infantry", mtype="Foot", cost=8, hp=8, speed=20.0, defense=2.5,
         entrench=0.5, tags=FOOT_TAGS, view=35.0,
         attacks=ground(2.0, 0.5, 2.0, 0.2, 2.0, 0.5, 1),
         notes="Cheap garrison. Holds a city but cannot take one."),
    dict(name="Rifle Infantry", ext="Rifle Infantry", image="RifleInfantry", cat="Infantry",
         ctype="Infantry", mtype="Foot", cost=15, iron=1.0, food=0.2, hp=10, defense=3.0,
         entrench=0.5, tags=FOOT_TAGS, cap_city=1, cap_res=1, cap_air=1,
         attacks=ground(3.0, 1.0, 3.0, 0.3, 3.0, 1.0, 2),
         upgrade="Modern Infantry",
         notes="The line unit of the early era: holds cities and takes them."),
    dict(name="Engineers", ext="Combat Engineers", image="Engineers", cat="Engineers",
         ctype="Infantry", mtype="Foot", cost=20, iron=2.0, food=0.2, hp=8, defense=2.0,
         entrench=0.25, tags=FOOT_TAGS, cap_city=1, cap_res=1, cap_air=1, destroy_air=1,
         airfields=1, airfield_time=1.5,
         attacks=ground(1.5, 0.5, 1.5, 0.2, 2.0, 0.5, 1),
         notes="Builds airfields, digs in fast and wrecks enemy airfields."),
    dict(name="Field Gun", ext="Field Gun", image="FieldGun", cat="Artillery",
         ctype="Artillery", mtype="Towed", cost=25, iron=5.0, food=0.15, hp=8, speed=20.0,
         defense=1.5, entrench=0.5, tags=VEHICLE_TAGS, view=35.0, size=1,
         attacks=ground(4.0, 2.0, 4.0, 0.0, 4.0, 3.0, 3, rng=30.0, shp=1.5),
         city=atk(0.3, 3, 30.0), pop_hit=0.3, pop_deaths=0.5, bld_hit=0.05, bld_dmg=1,
         prod_hit=0.3, prod_dmg=4,
         upgrade="Howitzer",
         notes="Outranges every early ground unit; needs others to spot and to guard it."),
    dict(name="Light Tank", ext="Light Tank", image="LightTank", cat="Armour",
         ctype="Armour", mtype="Tracked", cost=40, iron=10.0, oil=1.0, hp=12, speed=40.0,
         defense=4.0, entrench=1.0, tags=VEHICLE_TAGS, size=2, prereqs=["Factory"],
         cap_city=1, cap_res=1, cap_air=1,
         attacks=ground(6.0, 4.0, 6.0, 0.2, 5.0, 2.0, 3),
         upgrade="Battle Tank",
         notes="Breaks infantry lines in the open; weak in forest and mountains."),
    dict(name="AA Gun", ext="Anti-Aircraft Gun", image="AAGun", cat="Air Defence",
         ctype="Artillery", mtype="Towed", cost=25, iron=5.0, hp=8, speed=20.0,
         defense=2.0, entrench=0.5, tags=VEHICLE_TAGS, view=60.0, radar=80.0,
         attacks=dict(ground(1.0, 0.5, 1.0, 4.0, 1.0, 0.5, 3),
                      Aircraft=atk(4.0, 3, 20.0, 1)),
         upgrade="SAM Battery",
         notes="Shoots at aircraft within range and fires back hard when attacked from the air."),
    # ---- land, era 2 ----
    dict(name="Mechanised Infantry", ext="Mechanised Infantry", image="MechInfantry",
         cat="Mechanised", ctype="Armour", mtype="Tracked", cost=35, iron=8.0, food=0.2,
         oil=0.8, hp=12, speed=50.0, defense=4.5, entrench=0.75, tags=VEHICLE_TAGS, size=2,
         cap_city=1, cap_res=1, cap_air=1,
         attacks=ground(4.0, 3.0, 4.0, 0.5, 4.0, 1.5, 2),
         notes="Fast infantry in armoured carriers: follows the tanks and holds what they take."),
    dict(name="Howitzer", ext="Howitzer", image="Howitzer", cat="Artillery",
         ctype="Artillery", mtype="Towed", cost=35, iron=8.0, food=0.15, oil=0.5, hp=10,
         speed=25.0, defense=2.0, entrench=0.5, tags=VEHICLE_TAGS, size=2, view=35.0,
         attacks=ground(5.0, 3.0, 5.0, 0.0, 5.0, 4.0, 4, rng=40.0, shp=2.0),
         city=atk(0.4, 4, 40.0), pop_hit=0.4, pop_deaths=0.5, bld_hit=0.08, bld_dmg=1,
         prod_hit=0.4, prod_dmg=6,
         upgrade="Rocket Artillery",
         notes="Longer reach than the field gun."),
    dict(name="Battle Tank", ext="Battle Tank", image="BattleTank", cat="Armour",
         ctype="Armour", mtype="Tracked", cost=60, iron=15.0, oil=1.2, hp=15, speed=50.0,
         defense=6.0, entrench=1.0, tags=VEHICLE_TAGS, size=2, prereqs=["Factory"],
         cap_city=1, cap_res=1, cap_air=1,
         attacks=ground(7.0, 5.0, 7.0, 0.3, 6.0, 2.5, 4),
         upgrade="Main Battle Tank",
         notes="The armoured fist of the middle era."),
    # ---- land, era 3 ----
    dict(name="Modern Infantry", ext="Modern Infantry", image="ModernInfantry",
         cat="Infantry", ctype="Infantry", mtype="Foot", cost=28, iron=3.0, food=0.2,
         hp=12, speed=30.0, defense=4.0, entrench=0.5, tags=FOOT_TAGS,
         cap_city=1, cap_res=1, cap_air=1,
         attacks=ground(4.0, 2.5, 4.0, 0.8, 4.0, 1.5, 3),
         notes="Anti-tank weapons make it costly to dig out of a city."),
    dict(name="Main Battle Tank", ext="Main Battle Tank", image="MainBattleTank",
         cat="Armour", ctype="Armour", mtype="Tracked", cost=85, iron=22.0, oil=1.5,
         hp=18, speed=60.0, defense=8.0, entrench=1.0, tags=VEHICLE_TAGS, size=2,
         prereqs=["Factory"], cap_city=1, cap_res=1, cap_air=1,
         attacks=ground(8.0, 7.0, 8.0, 0.5, 7.0, 3.0, 5),
         notes="Heaviest ground unit; strike aircraft remain its bane."),
    dict(name="Rocket Artillery", ext="Rocket Artillery", image="RocketArtillery",
         cat="Artillery", ctype="Artillery", mtype="Tracked", cost=50, iron=12.0,
         food=0.15, oil=0.8, hp=10, speed=45.0, defense=2.5, entrench=0.5,
         tags=VEHICLE_TAGS, size=2, prereqs=["Factory"], view=40.0,
         attacks=ground(6.0, 4.0, 6.0, 0.0, 6.0, 5.0, 5, rng=60.0, shp=3.0),
         city=atk(0.5, 5, 60.0), pop_hit=0.5, pop_deaths=0.75, bld_hit=0.1, bld_dmg=1,
         prod_hit=0.5, prod_dmg=8,
         notes="Mobile, long-ranged and fragile."),
    dict(name="SAM Battery", ext="SAM Battery", image="SAMBattery", cat="Air Defence",
         ctype="Artillery", mtype="Tracked", cost=50, iron=12.0, oil=0.5, hp=10, speed=40.0,
         defense=3.0, entrench=0.5, tags=VEHICLE_TAGS, size=2, prereqs=["Factory"],
         view=60.0, radar=150.0,
         attacks=dict(ground(0.5, 0.5, 0.5, 6.0, 0.5, 0.5, 5),
                      Aircraft=atk(6.0, 5, 50.0, 1), Missile=atk(1.5, 5, 50.0, 1)),
         notes="Guided missiles against aircraft, with a slim chance against ballistic missiles."),
    # ---- air ----
    dict(name="Biplane Fighter", ext="Biplane Fighter", image="BiplaneFighter", cat="Fighter",
         ctype="Aircraft", mtype="Aircraft", cost=30, iron=6.0, oil=1.0, hp=8, speed=150.0,
         limit=300.0, defense=2.0, lod=1.0, view=80.0, tags=["Aircraft"],
         attacks=flyer(3, Aircraft=(4.0, 1), Parked_Aircraft=(2.0, 2), Infantry=(0.5, 4),
                       Artillery=(0.5, 4), Armour=(0.2, 5), Surface_Ship=(0.2, 5),
                       Docked_Ship=(0.3, 5)),
         upgrade="Monoplane Fighter",
         notes="Clears the sky of bombers and scouts; little use against the ground."),
    dict(name="Early Bomber", ext="Early Bomber", image="EarlyBomber", cat="Bomber",
         ctype="Aircraft", mtype="Aircraft", cost=45, iron=10.0, oil=1.5, hp=12, speed=130.0,
         limit=500.0, defense=2.0, lod=1.0, view=60.0, tags=["Aircraft"], rearm=0,
         prereqs=["Aircraft Factory"], dmg_air=1,
         attacks=flyer(4, Parked_Aircraft=(3.0, 1), Docked_Ship=(2.5, 2), Infantry=(1.5, 3),
                       Artillery=(1.5, 3), Armour=(1.0, 4), Surface_Ship=(1.5, 3)),
         city=atk(0.4, 4, 5.0, 1), pop_hit=0.4, pop_deaths=1.0, bld_hit=0.2, bld_dmg=1,
         prod_hit=0.4, prod_dmg=10,
         upgrade="Heavy Bomber",
         notes="Raids cities, airfields and harbours; needs fighter cover."),
    dict(name="Monoplane Fighter", ext="Monoplane Fighter", image="MonoplaneFighter",
         cat="Fighter", ctype="Aircraft", mtype="Aircraft", cost=45, iron=8.0, oil=1.2,
         hp=10, speed=220.0, limit=450.0, defense=3.0, lod=1.5, view=80.0,
         tags=["Aircraft", "Carrier Aircraft"],
         attacks=flyer(4, Aircraft=(5.0, 1), Parked_Aircraft=(3.0, 2), Infantry=(0.8, 4),
                       Artillery=(0.8, 4), Armour=(0.4, 5), Surface_Ship=(0.4, 5),
                       Docked_Ship=(0.5, 5)),
         upgrade="Jet Fighter",
         notes="Flies from carriers as well as from land."),
    dict(name="Strike Aircraft", ext="Strike Aircraft", image="StrikeAircraft", cat="Strike",
         ctype="Aircraft", mtype="Aircraft", cost=55, iron=10.0, oil=1.2, hp=10, speed=220.0,
         limit=450.0, defense=3.0, lod=1.5, view=70.0, rearm=0,
         tags=["Aircraft", "Carrier Aircraft"], dmg_air=1,
         attacks=flyer(4, Armour=(6.0, 1), Artillery=(5.0, 1), Infantry=(4.0, 2),
                       Parked_Aircraft=(4.0, 2), Surface_Ship=(4.0, 3), Docked_Ship=(4.0, 3),
                       Submarine=(1.0, 4), Aircraft=(1.0, 5)),
         notes="The answer to massed armour; easy prey for fighters and air defence."),
    dict(name="Heavy Bomber", ext="Heavy Bomber", image="HeavyBomber", cat="Bomber",
         ctype="Aircraft", mtype="Aircraft", cost=75, iron=18.0, oil=2.0, hp=16, speed=180.0,
         limit=800.0, defense=3.0, lod=1.5, view=60.0, tags=["Aircraft"], rearm=0,
         prereqs=["Aircraft Factory"], dmg_air=1, destroy_air=1,
         attacks=flyer(5, Parked_Aircraft=(4.0, 1), Docked_Ship=(3.5, 2), Infantry=(2.0, 3),
                       Artillery=(2.0, 3), Armour=(1.5, 4), Surface_Ship=(2.0, 3)),
         city=atk(0.6, 5, 5.0, 1), pop_hit=0.6, pop_deaths=1.5, bld_hit=0.3, bld_dmg=1,
         prod_hit=0.5, prod_dmg=20,
         upgrade="Jet Bomber",
         notes="Long range strategic bomber."),
    dict(name="Transport Aircraft", ext="Transport Aircraft", image="TransportAircraft",
         cat="Air Transport", ctype="Aircraft", mtype="Aircraft", cost=45, iron=8.0,
         oil=1.5, hp=8, speed=160.0, limit=700.0, defense=1.5, lod=1.0, view=60.0,
         tags=["Aircraft"], rearm=0, combat=0, can_attack=0,
         cap=2, cap_tags=["Foot"], dropoff=1, pickup=0, prereqs=["Aircraft Factory"],
         attacks={},
         notes="Carries two foot units and drops them anywhere along its path."),
    dict(name="Jet Fighter", ext="Jet Fighter", image="JetFighter", cat="Fighter",
         ctype="Aircraft", mtype="Aircraft", cost=70, iron=14.0, oil=2.0, hp=12,
         speed=350.0, limit=600.0, defense=5.0, lod=2.0, view=100.0,
         tags=["Aircraft", "Carrier Aircraft"],
         attacks=flyer(5, Aircraft=(7.0, 1), Missile=(0.5, 1), Parked_Aircraft=(4.0, 2),
                       Infantry=(1.0, 4), Artillery=(1.0, 4), Armour=(0.8, 5),
                       Surface_Ship=(0.8, 5), Docked_Ship=(1.0, 5)),
         notes="Air superiority in the late era."),
    dict(name="Jet Bomber", ext="Jet Bomber", image="JetBomber", cat="Bomber",
         ctype="Aircraft", mtype="Aircraft", cost=110, iron=25.0, oil=2.5, hp=18,
         speed=300.0, limit=1000.0, defense=4.5, lod=2.0, view=70.0, tags=["Aircraft"],
         rearm=0, prereqs=["Aircraft Factory"], dmg_air=1, destroy_air=1,
         attacks=flyer(6, Parked_Aircraft=(5.0, 1), Docked_Ship=(4.5, 2), Infantry=(3.0, 3),
                       Artillery=(3.0, 3), Armour=(2.5, 4), Surface_Ship=(3.0, 3)),
         city=atk(0.7, 6, 5.0, 1), pop_hit=0.7, pop_deaths=2.0, bld_hit=0.4, bld_dmg=2,
         prod_hit=0.6, prod_dmg=30,
         notes="Fast deep strike against cities and bases."),
    dict(name="Ballistic Missile", ext="Ballistic Missile", image="BallisticMissile",
         cat="Missile", ctype="Missile", mtype="Rocket", cost=120, iron=30.0, food=0.0,
         hp=5, speed=500.0, limit=700.0, defense=5.0, lod=1.0, view=20.0, tags=["Missile"],
         missile=1, land_after=0, waypoints=0, rearm=0, self_destruct=1, blast=12.0,
         prereqs=["Missile Silo"], dmg_air=1, destroy_air=1, edamage=0, edamage_p=0,
         attacks={t: atk(10.0, 15, 5.0, 1, always=1) for t in
                  ["Infantry", "Armour", "Artillery", "Parked Aircraft", "Surface Ship",
                   "Docked Ship"]},
         city=atk(1.0, 15, 5.0, 1), city_always=1, pop_hit=1.0, pop_deaths=3.0,
         bld_hit=1.0, bld_dmg=2, prod_hit=1.0, prod_dmg=50,
         notes="One-shot weapon: flies to its target and explodes, hurting all within the blast."),
    # ---- sea ----
    dict(name="Transport Ship", ext="Transport Ship", image="TransportShip",
         cat="Transport Ship", ctype="Surface Ship", mtype="Ship", cost=30, iron=10.0,
         food=0.2, oil=1.0, hp=12, speed=50.0, defense=2.0, lod=1.5, view=50.0,
         tags=["Ship"], combat=0, can_attack=0, cap=6, cap_tags=["Ground"],
         dropoff=1, pickup=1, freighter=1, cargo=10.0, attacks={},
         notes="Carries six slots of ground units (tanks and heavy guns take two) and cargo."),
    dict(name="Destroyer", ext="Destroyer", image="Destroyer", cat="Destroyer",
         ctype="Surface Ship", mtype="Ship", cost=45, iron=15.0, food=0.3, oil=1.0, hp=16,
         speed=70.0, defense=5.0, lod=3.0, view=70.0, view_tags={SUBMERGED: 35.0},
         tags=["Ship"], cap_res=1,
         attacks={"Surface Ship": atk(3.0, 4, 10.0), "Docked Ship": atk(3.0, 4, 10.0),
                  "Submarine": atk(8.0, 4, 10.0), "Aircraft": atk(1.5, 4, 10.0),
                  "Infantry": atk(1.5, 4, 15.0), "Armour": atk(1.5, 4, 15.0),
                  "Artillery": atk(1.5, 4, 15.0), "Parked Aircraft": atk(1.5, 4, 15.0)},
         upgrade="Missile Destroyer",
         notes="Sub hunter with sonar; the escort every fleet needs."),
    dict(name="Cruiser", ext="Cruiser", image="Cruiser", cat="Cruiser",
         ctype="Surface Ship", mtype="Ship", cost=75, iron=30.0, food=0.4, oil=1.5, hp=24,
         speed=60.0, defense=6.0, lod=3.0, view=70.0, view_tags={SUBMERGED: 15.0},
         tags=["Ship"], cap_res=1, prereqs=["Shipyard"], radar=60.0,
         attacks={"Surface Ship": atk(4.0, 4, 25.0), "Docked Ship": atk(4.0, 4, 25.0),
                  "Submarine": atk(1.5, 4, 8.0), "Aircraft": atk(2.5, 4, 15.0),
                  "Infantry": atk(2.5, 4, 25.0), "Armour": atk(2.5, 4, 25.0),
                  "Artillery": atk(2.5, 4, 25.0), "Parked Aircraft": atk(2.5, 4, 25.0)},
         notes="Fleet anti-air and raider."),
    dict(name="Battleship", ext="Battleship", image="Battleship", cat="Battleship",
         ctype="Surface Ship", mtype="Ship", cost=150, iron=60.0, food=0.6, oil=2.0, hp=40,
         speed=50.0, defense=10.0, lod=5.0, view=70.0, view_tags={SUBMERGED: 8.0},
         tags=["Ship"], prereqs=["Shipyard"], dmg_air=1,
         attacks={"Surface Ship": atk(6.0, 6, 40.0), "Docked Ship": atk(6.0, 6, 40.0),
                  "Aircraft": atk(1.5, 6, 10.0), "Infantry": atk(4.0, 6, 40.0),
                  "Armour": atk(4.0, 6, 40.0), "Artillery": atk(4.0, 6, 40.0),
                  "Parked Aircraft": atk(4.0, 6, 40.0)},
         city=atk(0.5, 6, 40.0), pop_hit=0.5, pop_deaths=1.0, bld_hit=0.1, bld_dmg=1,
         prod_hit=0.5, prod_dmg=10,
         notes="Heavy guns outrange every ship and shell the coast; blind to submarines."),
    dict(name="Submarine", ext="Submarine", image="Submarine", cat="Submarine",
         ctype="Submarine", mtype="Ship", cost=45, iron=15.0, food=0.2, oil=0.8, hp=12,
         speed=40.0, defense=3.0, lod=2.0, view=35.0, view_tags={SUBMERGED: 20.0},
         tags=[SUBMERGED], edamage=2, edamage_p=50,
         attacks={"Surface Ship": atk(6.0, 6, 8.0), "Docked Ship": atk(4.0, 6, 8.0),
                  "Submarine": atk(1.0, 6, 8.0)},
         upgrade="Attack Submarine", prereqs=["Shipyard"],
         notes="Hard to see; sinks surface ships but loses to destroyers."),
    dict(name="Aircraft Carrier", ext="Aircraft Carrier", image="AircraftCarrier",
         cat="Carrier", ctype="Surface Ship", mtype="Ship", cost=140, iron=50.0, food=0.6,
         oil=2.0, hp=30, speed=55.0, defense=5.0, lod=3.0, view=80.0, radar=100.0,
         tags=["Ship"], prereqs=["Shipyard"], cap=4, cap_tags=["Carrier Aircraft"],
         launch_air=1, landing_pad=1, air_repair=1.0,
         attacks={"Aircraft": atk(1.5, 3, 10.0)},
         notes="A moving airfield for four carrier aircraft."),
    dict(name="Missile Destroyer", ext="Missile Destroyer", image="MissileDestroyer",
         cat="Destroyer", ctype="Surface Ship", mtype="Ship", cost=80, iron=25.0, food=0.3,
         oil=1.2, hp=20, speed=75.0, defense=7.0, lod=4.0, view=80.0, radar=120.0,
         view_tags={SUBMERGED: 40.0}, tags=["Ship"], cap_res=1, prereqs=["Shipyard"],
         attacks={"Surface Ship": atk(5.0, 5, 30.0), "Docked Ship": atk(5.0, 5, 30.0),
                  "Submarine": atk(9.0, 5, 12.0), "Aircraft": atk(5.0, 5, 40.0),
                  "Missile": atk(1.5, 5, 40.0), "Infantry": atk(3.0, 5, 30.0),
                  "Armour": atk(3.0, 5, 30.0), "Artillery": atk(3.0, 5, 30.0),
                  "Parked Aircraft": atk(3.0, 5, 30.0)},
         notes="Late-era escort: sonar, area air defence and missile interception."),
    dict(name="Attack Submarine", ext="Attack Submarine", image="AttackSubmarine",
         cat="Submarine", ctype="Submarine", mtype="Ship", cost=85, iron=25.0, food=0.2,
         hp=16, speed=55.0, defense=5.0, lod=3.0, view=45.0, view_tags={SUBMERGED: 30.0},
         tags=[SUBMERGED], edamage=2, edamage_p=50, prereqs=["Shipyard"],
         attacks={"Surface Ship": atk(8.0, 8, 15.0), "Docked Ship": atk(6.0, 8, 15.0),
                  "Submarine": atk(4.0, 8, 15.0)},
         notes="Needs no oil; hunts ships and other submarines."),
]

# Buildings. pos = (PositionX, PositionY) in the city picture.
BUILDING_DEFAULTS = dict(
    summary="", cost=30, iron=0, pos=(0, 0), min_pop=0.0, max_copies=1,
    rep_ground=0.0, rep_air=0.0, rep_sea=0.0,
    bonus=0.0, bonus_pop=0.0, ground_pop=0.0, sea_pop=0.0, air_pop=0.0,
    food_double=0.0, food_units=0.0, oil_double=0.0, oil_cut=0.0,
    view=0.0, view_tags={}, radar=0.0, water=0, desc="",
)

BUILDINGS = [
    dict(name="Barracks", image="Barracks", cost=30, iron=5, pos=(20, 20),
         ground_pop=0.2, rep_ground=1.0,
         summary="Faster ground units, repairs them.",
         desc="Adds a fifth of the population to the production of ground units and repairs ground units in the city."),
    dict(name="Factory", image="Factory", cost=60, iron=20, pos=(90, 20), min_pop=5.0,
         bonus_pop=0.25, summary="More production.",
         desc="Adds a quarter of the population to all production. Needed for tanks and heavy weapons."),
    dict(name="Food Depot", image="FoodDepot", cost=30, iron=0, pos=(160, 20),
         food_double=3.0, food_units=2.0, summary="More food, feeds units.",
         desc="Up to three more food per turn from the land and two food for the units in the city."),
    dict(name="Shipyard", image="Shipyard", cost=50, iron=15, pos=(20, 90), water=1,
         sea_pop=0.3, rep_sea=1.5, summary="Builds and repairs large ships.",
         desc="Coastal cities only. Needed for cruisers, battleships, carriers and submarines."),
    dict(name="Military Hospital", image="MilitaryHospital", cost=35, iron=5, pos=(90, 90),
         rep_ground=3.0, summary="Quick repair of ground units.",
         desc="Ground units in the city recover three hit points per turn."),
    dict(name="Refinery", image="Refinery", cost=50, iron=15, pos=(160, 90),
         oil_double=4.0, oil_cut=0.5, summary="More oil.",
         desc="Up to four more oil per turn from your oilfields and less oil burnt by the city."),
    dict(name="Aircraft Factory", image="AircraftFactory", cost=60, iron=20, pos=(20, 160),
         min_pop=6.0, air_pop=0.3, rep_air=1.5, summary="Builds and repairs aircraft.",
         desc="Needed for bombers and transport aircraft. Speeds up all aircraft and repairs them."),
    dict(name="Radar Station", image="RadarStation", cost=45, iron=10, pos=(90, 160),
         view=80.0, view_tags={SUBMERGED: 12.0}, radar=150.0,
         summary="Sees far.", desc="Lets the city see 80 and detect aircraft 150 away."),
    dict(name="Power Plant", image="PowerPlant", cost=90, iron=30, pos=(160, 160),
         min_pop=8.0, bonus=3.0, bonus_pop=0.2, summary="More production.",
         desc="Three production plus a fifth of the population."),
    dict(name="Missile Silo", image="MissileSilo", cost=100, iron=40, pos=(230, 20),
         min_pop=10.0, max_copies=2, summary="Builds ballistic missiles.",
         desc="Needed to build ballistic missiles."),
    dict(name="Automated Plant", image="AutomatedPlant", cost=140, iron=40, pos=(230, 90),
         min_pop=12.0, bonus_pop=0.3, summary="Much more production.",
         desc="Adds three tenths of the population to all production."),
]

# Technologies: name, cost, prerequisites (the first one is the parent in the
# tree window), units, buildings, land food, sea food.
TECHS = [
    # era 1
    ("Internal Combustion", 20, [], [], ["Refinery"], 0.0, 0.0),
    ("Field Medicine", 20, [], [], ["Military Hospital"], 0.0, 0.0),
    ("Naval Gunnery", 25, [], ["Cruiser"], [], 0.0, 0.0),
    ("Powered Flight", 30, ["Internal Combustion"], ["Biplane Fighter"], ["Aircraft Factory"], 0.0, 0.0),
    ("Tracked Vehicles", 30, ["Internal Combustion"], ["Light Tank"], [], 0.0, 0.0),
    ("Submersibles", 30, ["Internal Combustion"], ["Submarine"], [], 0.0, 0.0),
    ("Dreadnought Design", 40, ["Naval Gunnery"], ["Battleship"], [], 0.0, 0.0),
    ("Anti-Aircraft Fire", 25, ["Powered Flight"], ["AA Gun"], [], 0.0, 0.0),
    ("Strategic Bombing", 35, ["Powered Flight"], ["Early Bomber"], [], 0.0, 0.0),
    # era 2
    ("Motorisation", 50, ["Tracked Vehicles"], ["Mechanised Infantry"], [], 0.0, 0.0),
    ("Modern Artillery", 50, ["Motorisation"], ["Howitzer"], [], 0.0, 0.0),
    ("Heavy Armour", 60, ["Motorisation"], ["Battle Tank"], [], 0.0, 0.0),
    ("Mass Production", 70, ["Motorisation"], [], ["Power Plant"], 0.0, 0.0),
    ("Monoplane Design", 50, ["Powered Flight"], ["Monoplane Fighter"], [], 0.0, 0.0),
    ("Close Air Support", 55, ["Monoplane Design"], ["Strike Aircraft"], [], 0.0, 0.0),
    ("Four-Engine Aircraft", 65, ["Strategic Bombing", "Monoplane Design"], ["Heavy Bomber"], [], 0.0, 0.0),
    ("Airborne Operations", 50, ["Four-Engine Aircraft"], ["Transport Aircraft"], [], 0.0, 0.0),
    ("Naval Aviation", 70, ["Monoplane Design", "Dreadnought Design"], ["Aircraft Carrier"], [], 0.0, 0.0),
    ("Radar", 60, ["Anti-Aircraft Fire"], [], ["Radar Station"], 0.0, 0.0),
    ("Fertilisers", 50, ["Internal Combustion"], [], [], 0.25, 0.0),
    ("Deep-Sea Trawling", 45, ["Naval Gunnery"], [], [], 0.0, 0.25),
    # era 3
    ("Infantry Weapons", 90, ["Motorisation"], ["Modern Infantry"], [], 0.0, 0.0),
    ("Composite Armour", 120, ["Heavy Armour"], ["Main Battle Tank"], [], 0.0, 0.0),
    ("Jet Propulsion", 100, ["Monoplane Design", "Radar"], ["Jet Fighter"], [], 0.0, 0.0),
    ("Jet Bombers", 110, ["Jet Propulsion", "Four-Engine Aircraft"], ["Jet Bomber"], [], 0.0, 0.0),
    ("Rocketry", 90, ["Modern Artillery"], ["Rocket Artillery"], [], 0.0, 0.0),
    ("Guided Missiles", 120, ["Rocketry", "Radar"], ["SAM Battery", "Missile Destroyer"], [], 0.0, 0.0),
    ("Ballistic Missiles", 150, ["Guided Missiles"], ["Ballistic Missile"], ["Missile Silo"], 0.0, 0.0),
    ("Nuclear Propulsion", 140, ["Submersibles", "Mass Production"], ["Attack Submarine"], [], 0.0, 0.0),
    ("Automation", 130, ["Mass Production"], [], ["Automated Plant"], 0.0, 0.0),
    ("High-Yield Crops", 100, ["Fertilisers"], [], [], 0.25, 0.0),
]

FREE_UNITS = ["Rifle Infantry", "Rifle Infantry", "Field Gun", "Engineers"]
FREE_COASTAL = ["Destroyer", "Transport Ship"]
FREE_LANDLOCKED = ["Rifle Infantry", "Rifle Infantry", "Rifle Infantry", "Field Gun", "Engineers"]
INITIAL_UNITS = ["Militia", "Rifle Infantry", "Engineers", "Field Gun", "Transport Ship", "Destroyer"]
INITIAL_BUILDINGS = ["Barracks", "Factory", "Food Depot", "Shipyard"]
MILITIA = ["Militia"]

ANALYSIS = [
    ("Land Forces", [u["name"] for u in UNITS if u["mtype"] in ("Foot", "Tracked", "Towed")]),
    ("Air Forces", [u["name"] for u in UNITS if u["mtype"] in ("Aircraft", "Rocket")]),
    ("Naval Forces", [u["name"] for u in UNITS if u["mtype"] == "Ship"]),
]

DESCRIPTION = (
    "Warfare from 1900 to 2030 in three eras. Cheap infantry holds cities, armour "
    "breaks lines in open country, artillery strikes from beyond reach, air defence "
    "and fighters keep the sky, strike aircraft hunt tanks, submarines hunt ships and "
    "destroyers hunt submarines.")
UNIT_SUMMARY = "[b]Land[/b] militia, infantry, engineers, armour, artillery, air defence. " \
    "[b]Air[/b] fighters, bombers, strike and transport aircraft, ballistic missiles. " \
    "[b]Sea[/b] transports, destroyers, cruisers, battleships, submarines, carriers."
TECH_SUMMARY = "Three eras: early (to 1935), middle (to 1965) and late (to 2030). " \
    "Every technology lists its own prerequisites."
BUILDING_SUMMARY = "Production, food, oil, repair, radar and the special works that " \
    "tanks, large ships, bombers and missiles need."
TERRAIN_SUMMARY = "Infantry gains most from forest, mountains and cities; armour is " \
    "slowed and weakened in forest, mountains and swamp; roads speed everything on land."


# ---------------------------------------------------------------- writer

def num(v):
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, int):
        return str(v)
    s = ("%.4f" % v).rstrip("0")
    return s + "0" if s.endswith(".") else s


class Out:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def leaf(self, tag, value):
        text = value if isinstance(value, str) else num(value)
        if "<" in text or ">" in text or not text.isascii() or "\n" in text:
            raise ValueError("bad value for %s: %r" % (tag, text))
        self.lines.append("  " * self.depth + "<%s>%s</%s>" % (tag, text, tag))

    def open(self, tag):
        self.lines.append("  " * self.depth + "<%s>" % tag)
        self.depth += 1

    def close(self, tag):
        self.depth -= 1
        opening = "  " * self.depth + "<%s>" % tag
        if self.lines and self.lines[-1] == opening:
            self.lines[-1] = opening + "</%s>" % tag  # empty element on one line
        else:
            self.lines.append("  " * self.depth + "</%s>" % tag)

    def raw(self, text):
        self.lines.append("  " * self.depth + text)

    def inline(self, tag, pairs):
        """One element with leaf children, on a single line."""
        parts = []
        for k, v in pairs:
            text = v if isinstance(v, str) else num(v)
            if "<" in text or ">" in text or not text.isascii() or "\n" in text:
                raise ValueError("bad value for %s/%s: %r" % (tag, k, text))
            parts.append("<%s>%s</%s>" % (k, text, k))
        self.lines.append("  " * self.depth + "<%s>%s</%s>" % (tag, "".join(parts), tag))


def write_multipliers(o, tag, values):
    o.inline(tag, [("i%d" % i, float(v)) for i, v in enumerate(values)])


def write_filter(o):
    # An empty filter with Pos 0 allows every unitsubset.
    o.open("AllowUnitsubset")
    o.leaf("Pos", 0)
    o.close("AllowUnitsubset")


def write_attack(o, ctype, a, edamage, edamage_p):
    armed = a["tohit"] > 0
    o.inline("AttackVs", [
        ("CombatUnitType", ctype),
        ("Animation", ""),
        ("ToHit", float(a["tohit"])),
        ("AlwaysHits", a["always"]),
        ("Damage", int(a["dmg"])),
        ("EDamage", edamage if armed else 0),
        ("EDamageP", edamage_p if armed else 0),
        ("RateOfFire", 100.0),
        ("SRange", a["srange"]),
        ("Range", float(a["rng"])),
        ("P", a["p"]),
    ])


NO_ATTACK = dict(tohit=0.0, dmg=0, rng=5.0, p=5, always=0, srange=0)


def write_unit(o, fields):
    u = dict(UNIT_DEFAULTS)
    u.update(fields)
    o.open("Unit")
    o.leaf("InternalName", u["name"])
    o.leaf("ExternalName", u["ext"])
    o.leaf("ImageBase", u["image"])
    o.leaf("SpecialSymbol", u["special"])
    o.leaf("NotesText", u["notes"])
    o.leaf("UnitCat", u["cat"])
    o.leaf("CombatType", u["ctype"])
    o.leaf("MovementType", u["mtype"])
    write_filter(o)
    o.open("View")
    o.leaf("Default", float(u["view"]))
    for tag, rng in u["view_tags"].items():
        o.open("Tag")
        o.leaf("Name", tag)
        o.leaf("View", float(rng))
        o.close("Tag")
    o.close("View")
    o.leaf("RadarRange", float(u["radar"]))
    o.open("MyTags")
    for t in u["tags"]:
        o.leaf("Tag", t)
    o.close("MyTags")
    o.open("PreReqs")
    for p in u["prereqs"]:
        o.leaf("PreReq", p)
    o.close("PreReqs")
    o.leaf("ProductionCost", int(u["cost"]))
    o.leaf("IronCost", float(u["iron"]))
    o.leaf("FoodConsumption", float(u["food"]))
    o.leaf("OilConsumption", float(u["oil"]))
    o.leaf("MaxHP", int(u["hp"]))
    o.leaf("MovementRate", float(u["speed"]))
    o.leaf("MovementLimit", float(u["limit"]))
    o.leaf("LaunchesIntoSpace", 0)
    o.leaf("SpaceLaunchDistance", 0.0)
    o.leaf("SpaceLifespan", 0.0)
    o.leaf("IsABallisticMissile", u["missile"])
    o.leaf("UnitCanLandAfterLaunch", u["land_after"])
    o.leaf("UnitMovementCanInvolveWaypoints", u["waypoints"])
    o.leaf("MySizeInContainer", int(u["size"]))
    o.open("CanContain")
    o.leaf("NumberOfUnits", int(u["cap"]))
    o.leaf("DropoffGroundUnitsAnywhere", u["dropoff"])
    o.leaf("PickupGroundUnitsAnywhere", u["pickup"])
    o.leaf("CanLaunchAirUnits", u["launch_air"])
    o.leaf("IsLandingPadForAirUnits", u["landing_pad"])
    o.open("Tags")
    for t in u["cap_tags"]:
        o.leaf("Tag", t)
    o.close("Tags")
    o.close("CanContain")
    o.leaf("CombatUnit", u["combat"])
    o.leaf("CanAttack", u["can_attack"])
    o.leaf("AutomaticallyRearmEveryTurn", u["rearm"])
    o.leaf("CanCaptureCities", u["cap_city"])
    o.leaf("CanCaptureResources", u["cap_res"])
    o.leaf("CanCaptureAirfields", u["cap_air"])
    o.leaf("CanDamageAirfields", u["dmg_air"])
    o.leaf("CanDestroyAirfields", u["destroy_air"])
    o.leaf("SelfDestructsOnAttack", u["self_destruct"])
    o.leaf("SelfDestructBlastRadius", float(u["blast"]))
    o.leaf("SubTargeting", 0)
    o.leaf("TracksTarget", u["tracks"])
    o.leaf("PopulationToHit", float(u["pop_hit"]))
    o.leaf("PopulationDeaths", float(u["pop_deaths"]))
    o.leaf("BuildingsToHit", float(u["bld_hit"]))
    o.leaf("DestroyBuildingsDamage", int(u["bld_dmg"]))
    o.leaf("DamageToItemsInProductionToHit01", float(u["prod_hit"]))
    o.leaf("DamageToItemsInProductionDamage", int(u["prod_dmg"]))
    # The older keys override the newer ones when above 0, so they repeat
    # the same values; CanDestroyBuildings would force the building damage.
    o.leaf("DamageToPopulation", float(u["pop_deaths"]))
    o.leaf("CanDestroyBuildings", 0)
    o.leaf("DamageToItemsInProduction", int(u["prod_dmg"]))
    city = u["city"] or NO_ATTACK
    city = dict(city, always=u["city_always"])
    o.open("CitResFort")
    write_attack(o, "", city, 0, 0)
    o.close("CitResFort")
    for ct in CT:
        write_attack(o, ct, u["attacks"].get(ct, NO_ATTACK), u["edamage"], u["edamage_p"])
    o.leaf("CanEntrench", 1 if u["entrench"] > 0 else 0)
    o.leaf("TimeToEntrench", float(u["entrench"]))
    o.leaf("DefenseBase", float(u["defense"]))
    o.leaf("DefenseLOD", float(u["lod"]))
    o.leaf("CanBuildAirfields", u["airfields"])
    o.leaf("TimeToBuildAirfield", float(u["airfield_time"]))
    o.leaf("AirUnitRepairRate", float(u["air_repair"]))
    o.leaf("CargoCapacity", float(u["cargo"]))
    o.leaf("Freighter", u["freighter"])
    o.open("Upgrade")
    o.leaf("To", u["upgrade"])
    o.close("Upgrade")
    o.close("Unit")


def write_building(o, fields):
    b = dict(BUILDING_DEFAULTS)
    b.update(fields)
    o.open("Building")
    o.leaf("InternalName", b["name"])
    o.leaf("ExternalName", b["name"])
    o.leaf("ShortSummary", b["summary"])
    write_filter(o)
    o.leaf("ProductionCost", int(b["cost"]))
    o.leaf("IronCost", int(b["iron"]))
    o.leaf("PositionX", b["pos"][0])
    o.leaf("PositionY", b["pos"][1])
    o.leaf("MinPop", float(b["min_pop"]))
    o.leaf("MaxCopies", int(b["max_copies"]))
    o.leaf("RepairGroundUnitRate", float(b["rep_ground"]))
    o.leaf("RepairAircraftRate", float(b["rep_air"]))
    o.leaf("RepairSeaUnitRate", float(b["rep_sea"]))
    o.leaf("ProductionBonus", float(b["bonus"]))
    o.leaf("ProductionBonusTimesPopulation", float(b["bonus_pop"]))
    o.leaf("GroundUnitProductionBonusXPopulation", float(b["ground_pop"]))
    o.leaf("SeaUnitProductionBonusXPopulation", float(b["sea_pop"]))
    o.leaf("AirUnitProductionBonusXPopulation", float(b["air_pop"]))
    o.leaf("LandFoodProductionUptoDouble", float(b["food_double"]))
    o.leaf("FoodProvidedToUnitsInCity", float(b["food_units"]))
    o.leaf("OilProductionUptoDouble", float(b["oil_double"]))
    o.leaf("CityOilConsumptionReduction", float(b["oil_cut"]))
    o.open("View")
    o.leaf("Default", float(b["view"]))
    for tag, rng in b["view_tags"].items():
        o.open("Tag")
        o.leaf("Name", tag)
        o.leaf("View", float(rng))
        o.close("Tag")
    o.close("View")
    o.leaf("RadarRange", float(b["radar"]))
    o.leaf("ImagePath", "Data\\Images\\Buildings\\%s.png" % b["image"])
    o.leaf("WhiteImagePath", "")
    o.leaf("Description", b["desc"])
    o.leaf("MustBeAdjacentToWater", b["water"])
    o.close("Building")


def write_tech(o, t):
    name, cost, prereqs, units, buildings, land_food, sea_food = t
    o.open("TechDesc")
    o.leaf("Name", name)
    o.leaf("Cost", cost)
    # Explicit prerequisite lists: the tree below only lays out the window.
    o.leaf("BasicResearch", 1)
    o.leaf("NationalLandFoodMultiplier", float(land_food))
    o.leaf("NationalSeaFoodMultiplier", float(sea_food))
    write_filter(o)
    o.open("EnableUnits")
    for u in units:
        o.leaf("Unit", u)
    o.close("EnableUnits")
    o.open("EnableBuildings")
    for b in buildings:
        o.leaf("Building", b)
    o.close("EnableBuildings")
    o.open("DisableUnits")
    o.close("DisableUnits")
    o.open("PrereqTech")
    for p in prereqs:
        o.leaf("Tech", p)
    o.close("PrereqTech")
    o.close("TechDesc")


def write_tree_node(o, name, children):
    # The node's name is its own value, so "<Children>" must follow it at once.
    kids = children.get(name, [])
    if not kids:
        o.raw("<Tech>%s<Children></Children></Tech>" % name)
        return
    o.raw("<Tech>%s<Children>" % name)
    o.depth += 1
    for k in kids:
        write_tree_node(o, k, children)
    o.depth -= 1
    o.raw("</Children></Tech>")


def write_view_ranges(o, default, special):
    o.leaf("DefaultViewRange", float(default))
    for tag, rng in special:
        o.open("SpecialViewRange")
        o.leaf("UnitTag", tag)
        o.leaf("Range", float(rng))
        o.close("SpecialViewRange")


def write_subset_block(o, tag, name):
    o.open(tag)
    if name is not None:
        o.leaf("Name", name)
    o.open("Free")
    for u in FREE_UNITS:
        o.leaf("Unit", u)
    for u in FREE_COASTAL:
        o.leaf("Unit-Coastal", u)
    for u in FREE_LANDLOCKED:
        o.leaf("Unit-Landlocked", u)
    o.close("Free")
    o.open("InitialCanBuild")
    for u in INITIAL_UNITS:
        o.leaf("Unit", u)
    for b in INITIAL_BUILDINGS:
        o.leaf("Building", b)
    o.close("InitialCanBuild")
    o.close(tag)


def build_text():
    o = Out()
    o.open("Unitset")
    o.open("Header")
    o.leaf("Title", TITLE)
    o.leaf("Author", AUTHOR)
    o.leaf("DerivedFromAuthor", "")
    o.leaf("FileUID", FILE_UID)
    o.leaf("Version", VERSION)
    o.leaf("AppVersion", APP_VERSION)
    o.leaf("Description", DESCRIPTION)
    o.leaf("UnitSummary", UNIT_SUMMARY)
    o.leaf("TechSummary", TECH_SUMMARY)
    o.leaf("BuildingSummary", BUILDING_SUMMARY)
    o.leaf("TerrainSummary", TERRAIN_SUMMARY)
    o.leaf("UnitCount", len(UNITS))
    o.leaf("TechCount", len(TECHS))
    o.leaf("BuildingCount", len(BUILDINGS))
    o.open("Unitsubsets")
    for s in SUBSETS:
        o.leaf("Unitsubset", s)
    o.close("Unitsubsets")
    o.close("Header")

    o.open("Body")
    o.open("UnitSubsets")
    # AllSubsets serves players without a unitsubset (people); computer
    # players always get "Standard" and see only its own block.
    write_subset_block(o, "AllSubsets", None)
    for s in SUBSETS:
        write_subset_block(o, "Subset", s)
    o.close("UnitSubsets")

    o.open("CombatUnitTypes")
    for name, color, block, order, fort, landed, entrenched, mult in COMBAT_TYPES:
        o.open("CombatUnitType")
        o.leaf("Name", name)
        o.leaf("Color", color)
        o.leaf("Block", block)
        o.leaf("DrawOrder", order)
        o.leaf("Fort", float(fort))
        o.leaf("LandedOrDockedType", landed)
        o.leaf("Entrenched", float(entrenched))
        write_multipliers(o, "DefenseMult", mult)
        o.close("CombatUnitType")
    o.close("CombatUnitTypes")

    o.open("MovementUnitTypes")
    for name, element, rate, upkeep in MOVEMENT_TYPES:
        o.open("MovementUnitType")
        o.leaf("Name", name)
        o.leaf("MovementType", element)
        write_multipliers(o, "MovementRateMult", rate)
        write_multipliers(o, "MaintenenceCostMult", upkeep)
        o.close("MovementUnitType")
    o.close("MovementUnitTypes")

    o.open("UnitCategories")
    for c in CATEGORIES:
        o.open("Cat")
        o.leaf("Name", c)
        o.leaf("FieldOrder", 1)
        o.close("Cat")
    o.close("UnitCategories")

    o.open("CityDescription")
    write_view_ranges(o, 50.0, [(SUBMERGED, 10.0)])
    o.leaf("OilConsumption", 0.05)
    o.leaf("FoodConsumption", 0.1)
    o.close("CityDescription")
    o.open("ResourceDescription")
    write_view_ranges(o, 20.0, [(SUBMERGED, 5.0)])
    o.close("ResourceDescription")
    o.open("AirfieldDescription")
    o.leaf("Cost", 25.0)
    write_view_ranges(o, 40.0, [(SUBMERGED, 5.0)])
    o.close("AirfieldDescription")
    o.open("UnitDefaults")
    o.open("SpecialViewRange")
    o.leaf("UnitTag", SUBMERGED)
    o.leaf("Range", 6.0)
    o.close("SpecialViewRange")
    o.close("UnitDefaults")

    o.open("Units")
    for u in UNITS:
        write_unit(o, u)
    o.close("Units")

    o.open("Buildings")
    for b in BUILDINGS:
        write_building(o, b)
    o.close("Buildings")

    o.open("Militia")
    for m in MILITIA:
        o.leaf("Unit", m)
    o.close("Militia")

    o.open("Technology")
    for t in TECHS:
        write_tech(o, t)
    o.close("Technology")

    children = {}
    roots = []
    for t in TECHS:
        if t[2]:
            children.setdefault(t[2][0], []).append(t[0])
        else:
            roots.append(t[0])
    o.open("TechTree")
    for r in roots:
        write_tree_node(o, r, children)
    o.close("TechTree")

    o.open("AnalysisSet")
    for name, units in ANALYSIS:
        o.open("Analysis")
        o.leaf("Name", name)
        for u in units:
            o.leaf("Unit", u)
        o.close("Analysis")
    o.close("AnalysisSet")
    o.close("Body")
    o.close("Unitset")
    return "\n".join(o.lines) + "\n"


def main(root=None):
    root = root or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "data", "Unitsets")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, FILE_NAME)
    data = build_text().encode("ascii")
    with open(path, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (os.path.relpath(path, root), len(data)))
    return path


if __name__ == "__main__":
    sys.exit(0 if main() else 1)
