#!/usr/bin/env python3
"""Checks the data folder: the default rules set, its images, the name lists and flags.

Parses the .unitset with the same rules the game's tag-text reader uses, then
confirms that every key the readers look at is written (a missing key reads
as 0, "" or false), that no unknown key hides a typo, that every name refers
to something that exists, and that every picture file is in place.

Usage: python3 tools/check_unitset.py [data folder]   (exit status 1 on errors)
"""

import os
import re
import struct
import sys
import zlib

FLAG_FILES = ["Brazil.bmp", "Canada.bmp", "Cuba.bmp", "Finland.bmp", "Germany (Axis).bmp",
              "India.bmp", "Japan (War Flag).bmp", "Nigeria.bmp", "Pakistan.bmp",
              "Portugal.bmp", "Russia (USSR).bmp", "Scotland.bmp", "Spain.bmp", "Sweden.bmp",
              "United Kingdom.bmp", "United States.bmp", "European Union.bmp", "France.bmp",
              "China.bmp"]
# Flag pictures the flag pickers leave out; they have no display name.
SPECIAL_FLAG_FILES = ["(Unowned).bmp", "(Random).bmp"]
DEFAULT_UNITSET = "Official 1900-2030.Pellwick.unitset"


# ------------------------------------------------------------ tag text

class Item:
    def __init__(self, tag, value, missing=False):
        self.tag, self.value, self.children, self.missing = tag, value, [], missing

    def find(self, tag, index=0):
        """The index-th child with the tag, or an empty stand-in marked missing."""
        hits = [c for c in self.children if c.tag == tag]
        return hits[index] if index < len(hits) else Item(tag, "", True)

    def all(self, tag):
        return [c for c in self.children if c.tag == tag]

    def get(self, tag):
        c = self.find(tag)
        return c.value if c else ""


def find_next_tag(text, pos):
    lt = text.find("<", pos)
    gt = text.find(">", pos)
    if lt < 0 or gt < 0:
        return None
    tag = text[lt + 1:gt] if gt > lt else ""
    return tag, gt + 1


def parse_into(item, text, pos):
    while True:
        found = find_next_tag(text, pos)
        if found is None:
            return pos
        tag, after = found
        if tag.startswith("/"):
            return after
        if tag.endswith("/") or tag == "br":
            item.children.append(Item(tag, ""))
            pos = after
            continue
        if tag.endswith(":"):
            close = text.find("</%s>" % tag, after)
            if close < 0:
                return pos
            item.children.append(Item(tag, text[after:close]))
            pos = close + len(tag) + 3
            continue
        lt = text.find("<", after)
        if lt < 0:
            return pos
        child = Item(tag, text[after:lt])
        item.children.append(child)
        pos = parse_into(child, text, after)


def parse(text):
    root = Item("", "")
    parse_into(root, text, 0)
    return root


# ------------------------------------------------------------ keys the readers read

UNIT_KEYS = [
    "InternalName", "ExternalName", "ImageBase", "SpecialSymbol", "NotesText", "UnitCat",
    "CombatType", "MovementType", "AllowUnitsubset", "View", "RadarRange", "MyTags", "PreReqs",
    "ProductionCost", "IronCost", "FoodConsumption", "OilConsumption", "MaxHP",
    "MovementRate", "MovementLimit", "LaunchesIntoSpace", "SpaceLaunchDistance",
    "SpaceLifespan", "IsABallisticMissile", "UnitCanLandAfterLaunch",
    "UnitMovementCanInvolveWaypoints", "MySizeInContainer", "CanContain", "CombatUnit",
    "CanAttack", "AutomaticallyRearmEveryTurn", "CanCaptureCities", "CanCaptureResources",
    "CanCaptureAirfields", "CanDamageAirfields", "CanDestroyAirfields",
    "SelfDestructsOnAttack", "SelfDestructBlastRadius", "SubTargeting", "TracksTarget",
    "PopulationToHit", "PopulationDeaths", "BuildingsToHit", "DestroyBuildingsDamage",
    "DamageToItemsInProductionToHit01", "DamageToItemsInProductionDamage",
    "DamageToPopulation", "CanDestroyBuildings", "DamageToItemsInProduction", "CitResFort",
    "AttackVs", "CanEntrench", "TimeToEntrench", "DefenseBase", "DefenseLOD",
    "CanBuildAirfields", "TimeToBuildAirfield", "AirUnitRepairRate", "CargoCapacity",
    "Freighter", "Upgrade"]
UNIT_OPTIONAL = ["UTCombatAnim", "MissileMovementDef"]
UNIT_FLAGS = ["LaunchesIntoSpace", "IsABallisticMissile", "UnitCanLandAfterLaunch",
              "UnitMovementCanInvolveWaypoints", "CombatUnit", "CanAttack",
              "AutomaticallyRearmEveryTurn", "CanCaptureCities", "CanCaptureResources",
              "CanCaptureAirfields", "CanDamageAirfields", "CanDestroyAirfields",
              "SelfDestructsOnAttack", "TracksTarget", "CanDestroyBuildings", "CanEntrench",
              "CanBuildAirfields", "Freighter"]
UNIT_TEXTS = ["InternalName", "ExternalName", "ImageBase", "NotesText", "UnitCat",
              "CombatType", "MovementType"]
CONTAINER_KEYS = ["NumberOfUnits", "DropoffGroundUnitsAnywhere", "PickupGroundUnitsAnywhere",
                  "CanLaunchAirUnits", "IsLandingPadForAirUnits", "Tags"]
ATTACK_KEYS = ["CombatUnitType", "Animation", "ToHit", "AlwaysHits", "Damage", "EDamage",
               "EDamageP", "RateOfFire", "SRange", "Range", "P"]
ATTACK_FLAGS = ["AlwaysHits", "SRange"]
COMBAT_TYPE_KEYS = ["Name", "Color", "Block", "DrawOrder", "Fort", "LandedOrDockedType",
                    "Entrenched", "DefenseMult"]
MOVEMENT_TYPE_KEYS = ["Name", "MovementType", "MovementRateMult", "MaintenenceCostMult"]
MULT_KEYS = ["i%d" % i for i in range(11)]
BUILDING_KEYS = [
    "InternalName", "ExternalName", "ShortSummary", "AllowUnitsubset", "ProductionCost",
    "IronCost", "PositionX", "PositionY", "MinPop", "MaxCopies", "RepairGroundUnitRate",
    "RepairAircraftRate", "RepairSeaUnitRate", "ProductionBonus",
    "ProductionBonusTimesPopulation", "GroundUnitProductionBonusXPopulation",
    "SeaUnitProductionBonusXPopulation", "AirUnitProductionBonusXPopulation",
    "LandFoodProductionUptoDouble", "FoodProvidedToUnitsInCity", "OilProductionUptoDouble",
    "CityOilConsumptionReduction", "View", "RadarRange", "ImagePath", "WhiteImagePath",
    "Description", "MustBeAdjacentToWater"]
TECH_KEYS = ["Name", "Cost", "BasicResearch", "NationalLandFoodMultiplier",
             "NationalSeaFoodMultiplier", "AllowUnitsubset", "EnableUnits", "EnableBuildings",
             "DisableUnits", "PrereqTech"]
HEADER_KEYS = ["Title", "Author", "DerivedFromAuthor", "FileUID", "Version", "AppVersion",
               "Description", "UnitSummary", "TechSummary", "BuildingSummary",
               "TerrainSummary", "UnitCount", "TechCount", "BuildingCount", "Unitsubsets"]
BODY_KEYS = ["UnitSubsets", "CombatUnitTypes", "MovementUnitTypes", "UnitCategories",
             "CityDescription", "ResourceDescription", "AirfieldDescription", "UnitDefaults",
             "Units", "Buildings", "Militia", "Technology", "TechTree", "AnalysisSet"]
COLORS = ["Red", "Blue", "LightBlue", "Green", "LightGreen", "Yellow"]
NUMBER = re.compile(r"^-?[0-9]+(\.[0-9]+)?$")
INTEGER = re.compile(r"^-?[0-9]+$")


class Checker:
    def __init__(self, data):
        self.data = data
        self.errors = []
        self.warnings = []

    def err(self, where, msg):
        self.errors.append("%s: %s" % (where, msg))

    def keys(self, where, item, required, optional=(), repeated=()):
        if item.missing:
            self.err(where, "element %s missing" % item.tag)
            return
        tags = [c.tag for c in item.children]
        for k in required:
            if k not in tags:
                self.err(where, "missing key %s" % k)
        allowed = set(required) | set(optional)
        for t in tags:
            if t not in allowed:
                self.err(where, "unknown key %r (read by nothing)" % t)
        for t in set(tags):
            if tags.count(t) > 1 and t not in repeated:
                self.err(where, "key %s given %d times; only the first is read" % (t, tags.count(t)))

    def number(self, where, item, key, integer=False):
        v = item.get(key)
        if not (INTEGER if integer else NUMBER).match(v):
            self.err(where, "%s is %r, not %s" % (key, v, "an integer" if integer else "a number"))
            return 0.0
        return float(v)

    def flag(self, where, item, key):
        v = item.get(key)
        if v not in ("0", "1"):
            self.err(where, "%s is %r, not 0 or 1" % (key, v))
        return v == "1"

    def multipliers(self, where, item):
        self.keys(where, item, MULT_KEYS, ["i11"])
        for k in MULT_KEYS:
            self.number(where, item, k)

    def filter(self, where, item):
        f = item.find("AllowUnitsubset")
        if f.missing:
            return
        self.keys(where + "/AllowUnitsubset", f, ["Pos"], ["Unitsubset"], ["Unitsubset"])
        self.flag(where + "/AllowUnitsubset", f, "Pos")
        for s in f.all("Unitsubset"):
            if s.value not in self.subsets:
                self.err(where, "filter names unknown unitsubset %r" % s.value)

    def view(self, where, item, own_tags_ok):
        v = item.find("View")
        self.keys(where + "/View", v, ["Default"], ["Tag"], ["Tag"])
        self.number(where + "/View", v, "Default")
        for t in v.all("Tag"):
            self.keys(where + "/View/Tag", t, ["Name", "View"])
            self.number(where + "/View/Tag", t, "View")
            self.view_tags.append((where, t.get("Name")))

    # ------------------------------------------------------------ the rules file

    def check_unitset(self, path):
        raw = open(path, "rb").read()
        name = os.path.basename(path)
        if not raw.startswith(b"<Uni"):
            self.err(name, "must start with the bytes <Uni (no BOM, no white space)")
        if any(b >= 0x80 for b in raw) or b"\0" in raw:
            self.err(name, "holds bytes outside 7-bit ASCII")
        if b"\r" in raw:
            self.err(name, "holds CR characters; values would carry them")
        if b"<!" in raw or b"<?" in raw:
            self.err(name, "holds a comment or declaration, which tag text does not know")
        text = raw.decode("latin-1")
        root = parse(text)
        us = root.find("Unitset")
        if us.missing:
            self.err(name, "no Unitset element")
            return
        self.walk_for_stray(name, root)
        header, body = us.find("Header"), us.find("Body")
        if header.missing or body.missing:
            self.err(name, "Header and Body are both needed")
            return
        self.keys("Header", header, HEADER_KEYS)
        self.keys("Body", body, BODY_KEYS)

        # file name / header rule: title.author[.version].unitset
        parts = name.split(".")
        title = author = version = ""
        if len(parts) == 3:
            title, author = parts[0], parts[1]
        elif len(parts) == 4:
            title, author, version = parts[0], parts[1], parts[2]
        else:
            self.err(name, "file name must be title.author[.version].unitset")
        if header.get("Title") != title:
            self.err("Header", "Title %r differs from the file name's %r" % (header.get("Title"), title))
        if author != "(local)" and header.get("Author") != author:
            self.err("Header", "Author %r differs from the file name's %r" % (header.get("Author"), author))
        if header.get("Version") != version:
            self.err("Header", "Version %r differs from the file name's %r" % (header.get("Version"), version))
        if not re.match(r"^[0-9]", header.get("AppVersion")):
            self.err("Header", "AppVersion must start with a digit")

        self.subsets = [s.value for s in header.find("Unitsubsets").all("Unitsubset")]
        if "Standard" not in self.subsets:
            self.err("Header", "Unitsubsets must include Standard (computer players use it)")

        # types
        self.combat_types = []
        for ct in body.find("CombatUnitTypes").all("CombatUnitType"):
            w = "CombatUnitType %s" % ct.get("Name")
            self.keys(w, ct, COMBAT_TYPE_KEYS)
            self.flag(w, ct, "Block")
            self.number(w, ct, "DrawOrder", True)
            if self.number(w, ct, "Fort") <= 0:
                self.err(w, "Fort must be above 0 (a missing Fort reads 0.0)")
            self.number(w, ct, "Entrenched")
            if ct.get("Color") not in COLORS + [""]:
                self.err(w, "Color %r draws black" % ct.get("Color"))
            self.multipliers(w + "/DefenseMult", ct.find("DefenseMult"))
            self.combat_types.append(ct.get("Name"))
        for ct in body.find("CombatUnitTypes").all("CombatUnitType"):
            ld = ct.get("LandedOrDockedType")
            if ld and ld not in self.combat_types:
                self.err("CombatUnitType %s" % ct.get("Name"), "LandedOrDockedType %r unknown" % ld)
        self.movement_types = {}
        for mt in body.find("MovementUnitTypes").all("MovementUnitType"):
            w = "MovementUnitType %s" % mt.get("Name")
            self.keys(w, mt, MOVEMENT_TYPE_KEYS)
            if mt.get("MovementType") not in ("Air", "Land", "Water"):
                self.err(w, "MovementType must be Air, Land or Water")
            self.multipliers(w + "/MovementRateMult", mt.find("MovementRateMult"))
            self.multipliers(w + "/MaintenenceCostMult", mt.find("MaintenenceCostMult"))
            self.movement_types[mt.get("Name")] = mt.get("MovementType")
        self.categories = []
        for c in body.find("UnitCategories").all("Cat"):
            self.keys("Cat %s" % c.get("Name"), c, ["Name", "FieldOrder"])
            self.categories.append(c.get("Name"))

        # descriptions
        self.view_tags = []
        for sect in ("CityDescription", "ResourceDescription", "AirfieldDescription"):
            d = body.find(sect)
            req = ["DefaultViewRange"] + (["OilConsumption", "FoodConsumption"] if sect == "CityDescription" else []) \
                + (["Cost"] if sect == "AirfieldDescription" else [])
            self.keys(sect, d, req, ["SpecialViewRange"], ["SpecialViewRange"])
            for k in req:
                self.number(sect, d, k)
            for s in d.all("SpecialViewRange"):
                self.keys(sect + "/SpecialViewRange", s, ["UnitTag", "Range"])
                self.view_tags.append((sect, s.get("UnitTag")))
        ud = body.find("UnitDefaults")
        self.keys("UnitDefaults", ud, [], ["SpecialViewRange"], ["SpecialViewRange"])
        for s in ud.all("SpecialViewRange"):
            self.keys("UnitDefaults/SpecialViewRange", s, ["UnitTag", "Range"])
            self.view_tags.append(("UnitDefaults", s.get("UnitTag")))

        # units
        units = body.find("Units").all("Unit")
        self.units = {}
        for u in units:
            self.check_unit(u)
        all_tags = set(t for u in self.units.values() for t in u["tags"])
        for where, tag in self.view_tags:
            if tag not in all_tags:
                self.err(where, "view range for tag %r that no unit carries" % tag)
        for n, u in self.units.items():
            w = "Unit %s" % n
            if u["upgrade"] and (u["upgrade"] not in self.units or u["upgrade"] == n):
                self.err(w, "upgrade %r is no other unit" % u["upgrade"])
            for t in u["cap_tags"]:
                if t not in all_tags:
                    self.err(w, "can carry tag %r that no unit has" % t)
            if u["cap"] > 0:
                fits = [m for m, o in self.units.items() if set(o["tags"]) & set(u["cap_tags"])]
                if not fits:
                    self.err(w, "container that nothing fits into")

        # buildings
        self.buildings = {}
        for b in body.find("Buildings").all("Building"):
            self.check_building(b)
        for n, u in self.units.items():
            for p in u["prereqs"]:
                if p not in self.buildings:
                    self.err("Unit %s" % n, "PreReq %r is no building" % p)

        # militia
        for m in body.find("Militia").all("Unit"):
            if m.value not in self.units:
                self.err("Militia", "unknown unit %r" % m.value)

        # technologies and tree
        self.techs = {}
        for t in body.find("Technology").all("TechDesc"):
            self.check_tech(t)
        for n, t in self.techs.items():
            for p in t["prereqs"]:
                if p not in self.techs:
                    self.err("Tech %s" % n, "prerequisite %r unknown" % p)
        self.check_tech_cycles()
        seen = []

        def walk(node, depth):
            name = node.value
            if name not in self.techs:
                self.err("TechTree", "node %r is no technology" % name)
            seen.append(name)
            ch = node.find("Children")
            for k in ch.all("Tech"):
                walk(k, depth + 1)
        for node in body.find("TechTree").all("Tech"):
            walk(node, 0)
        for n in self.techs:
            if seen.count(n) != 1:
                self.err("TechTree", "technology %r appears %d times" % (n, seen.count(n)))

        # unitsubset blocks
        blocks = body.find("UnitSubsets")
        self.keys("UnitSubsets", blocks, ["AllSubsets"], ["Subset"], ["Subset"])
        names = [s.get("Name") for s in blocks.all("Subset")]
        for s in self.subsets:
            if s not in names:
                self.err("UnitSubsets", "no Subset block for %r" % s)
        initial_units, initial_buildings = set(), set()
        for blk in [blocks.find("AllSubsets")] + blocks.all("Subset"):
            w = "UnitSubsets/%s" % (blk.get("Name") or "AllSubsets")
            self.keys(w, blk, ["Free", "InitialCanBuild"], ["Name"])
            free = blk.find("Free")
            self.keys(w + "/Free", free, [], ["Tech", "Unit", "Unit-Coastal", "Unit-Landlocked"],
                      ["Tech", "Unit", "Unit-Coastal", "Unit-Landlocked"])
            for c in free.children:
                pool = self.techs if c.tag == "Tech" else self.units
                if c.value not in pool:
                    self.err(w, "free %s %r unknown" % (c.tag, c.value))
                if c.tag == "Unit-Landlocked" and self.units.get(c.value, {}).get("element") == "Water":
                    self.err(w, "landlocked free unit %r is a ship" % c.value)
            if not free.all("Unit-Landlocked"):
                self.err(w, "no Unit-Landlocked entries: inland starts would get nothing")
            icb = blk.find("InitialCanBuild")
            self.keys(w + "/InitialCanBuild", icb, [], ["Unit", "Building"], ["Unit", "Building"])
            for c in icb.all("Unit"):
                initial_units.add(c.value)
                if c.value not in self.units:
                    self.err(w, "initial unit %r unknown" % c.value)
            for c in icb.all("Building"):
                initial_buildings.add(c.value)
                if c.value not in self.buildings:
                    self.err(w, "initial building %r unknown" % c.value)

        # everything must become buildable somehow
        enabled_units = set(x for t in self.techs.values() for x in t["units"])
        enabled_buildings = set(x for t in self.techs.values() for x in t["buildings"])
        militia = set(m.value for m in body.find("Militia").all("Unit"))
        for n in self.units:
            if n not in initial_units and n not in enabled_units and n not in militia:
                self.err("Unit %s" % n, "can never be built")
        for n in self.buildings:
            if n not in initial_buildings and n not in enabled_buildings:
                self.err("Building %s" % n, "can never be built")
        for n, u in self.units.items():
            for p in u["prereqs"]:
                if p in self.buildings and p not in initial_buildings and p not in enabled_buildings:
                    self.err("Unit %s" % n, "needs building %r that can never be built" % p)

        for a in body.find("AnalysisSet").all("Analysis"):
            self.keys("Analysis", a, ["Name"], ["Unit"], ["Unit"])
            for u in a.all("Unit"):
                if u.value not in self.units:
                    self.err("Analysis %s" % a.get("Name"), "unknown unit %r" % u.value)

        for key, n in (("UnitCount", len(self.units)), ("TechCount", len(self.techs)),
                       ("BuildingCount", len(self.buildings))):
            if header.get(key) != str(n):
                self.err("Header", "%s says %s, the body holds %d" % (key, header.get(key), n))

    def walk_for_stray(self, where, item):
        for c in item.children:
            if c.tag == "" or c.tag.endswith("/") or c.tag == "br" or c.tag.endswith(":"):
                self.err(where, "stray element %r (a < or > inside a value?)" % c.tag)
            self.walk_for_stray(where, c)

    def check_attack(self, w, a):
        self.keys(w, a, ATTACK_KEYS)
        for k in ATTACK_FLAGS:
            self.flag(w, a, k)
        for k in ("ToHit", "RateOfFire", "Range"):
            self.number(w, a, k)
        for k in ("Damage", "EDamage", "EDamageP"):
            self.number(w, a, k, True)
        p = self.number(w, a, "P", True)
        if not 1 <= p <= 5:
            self.err(w, "P must be 1 to 5")
        if a.get("Animation"):
            self.err(w, "Animation %r: the set has no combat animations" % a.get("Animation"))
        if float(a.get("ToHit") or 0) > 0 and int(a.get("Damage") or 0) <= 0:
            self.err(w, "hits for no damage")

    def check_unit(self, u):
        name = u.get("InternalName")
        w = "Unit %s" % name
        if name in self.units:
            self.err(w, "internal name used twice")
        self.keys(w, u, UNIT_KEYS, UNIT_OPTIONAL, ["AttackVs", "UTCombatAnim"])
        for k in UNIT_FLAGS:
            self.flag(w, u, k)
        for k in UNIT_TEXTS:
            if not u.get(k) and k != "NotesText":
                self.err(w, "%s is empty" % k)
        for k in ("SpecialSymbol", "ProductionCost", "MaxHP", "MySizeInContainer", "SubTargeting",
                  "DestroyBuildingsDamage", "DamageToItemsInProductionDamage",
                  "DamageToItemsInProduction"):
            self.number(w, u, k, True)
        for k in ("RadarRange", "IronCost", "FoodConsumption", "OilConsumption", "MovementRate",
                  "MovementLimit", "SpaceLaunchDistance", "SpaceLifespan",
                  "SelfDestructBlastRadius", "PopulationToHit", "PopulationDeaths",
                  "BuildingsToHit", "DamageToItemsInProductionToHit01", "DamageToPopulation",
                  "TimeToEntrench", "DefenseBase", "DefenseLOD", "TimeToBuildAirfield",
                  "AirUnitRepairRate", "CargoCapacity"):
            self.number(w, u, k)
        if u.get("CombatType") not in self.combat_types:
            self.err(w, "CombatType %r unknown" % u.get("CombatType"))
        element = self.movement_types.get(u.get("MovementType"))
        if element is None:
            self.err(w, "MovementType %r unknown" % u.get("MovementType"))
        if u.get("UnitCat") not in self.categories:
            self.err(w, "UnitCat %r is no Cat" % u.get("UnitCat"))
        self.filter(w, u)
        self.view(w, u, True)
        if float(u.get("MaxHP") or 0) < 1 or float(u.get("MovementRate") or 0) <= 0:
            self.err(w, "needs MaxHP and MovementRate above 0")
        if float(u.get("DefenseBase") or 0) <= 0:
            self.err(w, "DefenseBase 0 means every shot at it hits")
        if element == "Air" and float(u.get("MovementLimit") or 0) <= 0:
            self.err(w, "aircraft without a MovementLimit never runs out of fuel")
        if u.get("CanDestroyBuildings") == "1":
            self.err(w, "CanDestroyBuildings overrides DestroyBuildingsDamage")
        for new, old in (("PopulationDeaths", "DamageToPopulation"),
                         ("DamageToItemsInProductionDamage", "DamageToItemsInProduction")):
            if float(u.get(old) or 0) > 0 and float(u.get(old)) != float(u.get(new) or 0):
                self.err(w, "%s overrides %s with another value" % (old, new))
        ct = u.find("CanContain")
        self.keys(w + "/CanContain", ct, CONTAINER_KEYS)
        tags_el = ct.find("Tags")
        self.keys(w + "/CanContain/Tags", tags_el, [], ["Tag"], ["Tag"])
        my = u.find("MyTags")
        self.keys(w + "/MyTags", my, [], ["Tag"], ["Tag"])
        pre = u.find("PreReqs")
        self.keys(w + "/PreReqs", pre, [], ["PreReq"], ["PreReq"])
        cf = u.find("CitResFort")
        self.keys(w + "/CitResFort", cf, ["AttackVs"])
        city = cf.find("AttackVs")
        self.check_attack(w + "/CitResFort", city)
        if city.get("CombatUnitType"):
            self.err(w, "CitResFort attack must name no combat type")
        seen = []
        for a in u.all("AttackVs"):
            t = a.get("CombatUnitType")
            self.check_attack("%s/AttackVs %s" % (w, t), a)
            if t not in self.combat_types:
                self.err(w, "AttackVs against unknown type %r" % t)
            seen.append(t)
        for t in self.combat_types:
            if seen.count(t) != 1:
                self.err(w, "%d AttackVs records against %s (want exactly 1)" % (seen.count(t), t))
        if u.get("CanAttack") == "1" and not any(float(a.get("ToHit") or 0) > 0 for a in u.all("AttackVs")) \
                and float(city.get("ToHit") or 0) <= 0:
            self.err(w, "CanAttack without any attack")
        up = u.find("Upgrade")
        self.keys(w + "/Upgrade", up, ["To"], ["UnitsubsetUpgrade"], ["UnitsubsetUpgrade"])
        self.units[name] = dict(
            tags=[t.value for t in my.all("Tag")],
            cap_tags=[t.value for t in tags_el.all("Tag")],
            cap=int(ct.get("NumberOfUnits") or 0),
            prereqs=[p.value for p in pre.all("PreReq")],
            upgrade=up.get("To"), image=u.get("ImageBase"), cat=u.get("UnitCat"),
            element=element, images=u.get("ImageBase"))

    def check_building(self, b):
        name = b.get("InternalName")
        w = "Building %s" % name
        if name in self.buildings:
            self.err(w, "internal name used twice")
        self.keys(w, b, BUILDING_KEYS)
        for k in ("ProductionCost", "IronCost", "PositionX", "PositionY", "MaxCopies"):
            self.number(w, b, k, True)
        for k in BUILDING_KEYS[8:22] + ["RadarRange"]:
            self.number(w, b, k)
        self.flag(w, b, "MustBeAdjacentToWater")
        if int(b.get("MaxCopies") or 0) < 1:
            self.err(w, "MaxCopies below 1: no city could build it")
        self.filter(w, b)
        self.view(w, b, False)
        img = b.get("ImagePath")
        if img:
            path = os.path.join(self.data, *img.split("\\")[1:])
            if not os.path.isfile(path):
                self.err(w, "ImagePath %r missing" % img)
        self.buildings[name] = b

    def check_tech(self, t):
        name = t.get("Name")
        w = "Tech %s" % name
        if name in self.techs:
            self.err(w, "name used twice")
        self.keys(w, t, TECH_KEYS)
        if self.number(w, t, "Cost", True) <= 0:
            self.err(w, "Cost must be above 0")
        basic = self.flag(w, t, "BasicResearch")
        for k in ("NationalLandFoodMultiplier", "NationalSeaFoodMultiplier"):
            self.number(w, t, k)
        self.filter(w, t)
        lists = {}
        for el, child, pool in (("EnableUnits", "Unit", "units"),
                                ("EnableBuildings", "Building", "buildings"),
                                ("DisableUnits", "Building", "units")):
            item = t.find(el)
            self.keys(w + "/" + el, item, [], [child], [child])
            lists[el] = [c.value for c in item.all(child)]
            for v in lists[el]:
                if v not in getattr(self, pool):
                    self.err(w, "%s names unknown %r" % (el, v))
        pre = t.find("PrereqTech")
        self.keys(w + "/PrereqTech", pre, [], ["Tech"], ["Tech"])
        if not basic and pre.all("Tech"):
            self.err(w, "PrereqTech is read only with BasicResearch 1")
        if not (lists["EnableUnits"] or lists["EnableBuildings"]
                or float(t.get("NationalLandFoodMultiplier") or 0) > 0
                or float(t.get("NationalSeaFoodMultiplier") or 0) > 0):
            self.err(w, "has no effect")
        self.techs[name] = dict(prereqs=[p.value for p in pre.all("Tech")],
                                units=lists["EnableUnits"], buildings=lists["EnableBuildings"],
                                cost=int(t.get("Cost") or 0))

    def check_tech_cycles(self):
        state = {}

        def visit(n, stack):
            if state.get(n) == 1:
                self.err("Tech %s" % n, "prerequisite cycle: %s" % " -> ".join(stack + [n]))
                return
            if state.get(n) == 2 or n not in self.techs:
                return
            state[n] = 1
            for p in self.techs[n]["prereqs"]:
                visit(p, stack + [n])
            state[n] = 2
        for n in self.techs:
            visit(n, [])

    # ------------------------------------------------------------ pictures

    def check_png(self, path, where):
        try:
            raw = open(path, "rb").read()
        except OSError:
            self.err(where, "missing %s" % os.path.relpath(path, self.data))
            return None
        if raw[:8] != b"\x89PNG\r\n\x1a\n":
            self.err(where, "%s is no PNG" % os.path.relpath(path, self.data))
            return None
        pos, size, idat = 8, None, b""
        while pos + 8 <= len(raw):
            n, kind = struct.unpack(">I4s", raw[pos:pos + 8])
            body = raw[pos + 8:pos + 8 + n]
            crc = struct.unpack(">I", raw[pos + 8 + n:pos + 12 + n])[0]
            if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
                self.err(where, "%s has a bad CRC" % os.path.basename(path))
                return None
            if kind == b"IHDR":
                size = struct.unpack(">II", body[:8])
            elif kind == b"IDAT":
                idat += body
            pos += 12 + n
        try:
            zlib.decompress(idat)
        except zlib.error:
            self.err(where, "%s has bad pixel data" % os.path.basename(path))
        return size

    def check_unit_images(self):
        folder = os.path.join(self.data, "Images", "Units")
        for name, u in self.units.items():
            base = u["image"]
            w = "Images/Units/%s" % base
            desc = os.path.join(folder, base, "_ImageDesc.unit")
            if not os.path.isfile(desc):
                self.err(w, "no _ImageDesc.unit for unit %s" % name)
                continue
            kv = {}
            for line in open(desc, "rb").read().decode("ascii").split("\n"):
                if "\r" in line:
                    self.err(w, "_ImageDesc.unit holds CR characters")
                if "=" in line and not line.strip().startswith("//"):
                    k, v = line.split("=", 1)
                    kv[k.strip(" \t")] = v.strip(" ")
            for k in ("FileVersion", "ImageBase", "NumberOfImages", "DefaultRotation"):
                if k not in kv:
                    self.err(w, "_ImageDesc.unit lacks %s" % k)
            n = int(kv.get("NumberOfImages", "16") or 16)
            if n not in (1, 16):
                self.err(w, "NumberOfImages %d (1 or 16 only)" % n)
            if not 0 <= int(kv.get("DefaultRotation", "10")) < n and n == 16:
                self.err(w, "DefaultRotation outside the frames")
            prefix = os.path.join(folder, base, kv.get("ImageBase", base))
            sizes = set()
            for i in range(n):
                s = self.check_png("%s-00%02d.png" % (prefix, i), w)
                if s:
                    sizes.add(s)
            if len(sizes) > 1:
                self.err(w, "frames differ in size")
            if name == "Ballistic Missile" and n != 1:
                self.err(w, "a ballistic missile needs a single frame to be drawn as a missile")

    def check_flags(self):
        for f in FLAG_FILES:
            path = os.path.join(self.data, "Images", "Flags", f)
            try:
                raw = open(path, "rb").read()
            except OSError:
                self.err("Images/Flags", "missing %s" % f)
                continue
            if raw[:2] != b"BM" or struct.unpack("<I", raw[2:6])[0] != len(raw):
                self.err("Images/Flags", "%s is no complete BMP" % f)

    # ------------------------------------------------------------ name lists

    def utf16_lines(self, name):
        path = os.path.join(self.data, name)
        try:
            raw = open(path, "rb").read()
        except OSError:
            self.err(name, "missing")
            return []
        if raw[:2] != b"\xff\xfe":
            self.err(name, "no UTF-16LE byte-order mark")
        text = raw[2:].decode("utf-16-le")
        if text and not text.endswith("\r\n"):
            self.err(name, "last line has no CR LF: it would be lost")
        if re.search(r"(?<!\r)\n", text):
            self.err(name, "a line ends in a bare LF: its last character would be lost")
        return [l for l in text.split("\r\n") if l]

    def check_name_list(self, name, categories):
        flags = set(os.path.splitext(f)[0] for f in FLAG_FILES) | {"*"}
        cur_flags, cur_cats, keyword = [], [], False
        covered = set()
        count = 0
        for line in self.utf16_lines(name):
            if line.startswith("*Flag="):
                cur_flags = line[6:].split(",")
                for f in cur_flags:
                    if f not in flags:
                        self.err(name, "unknown flag %r" % f)
            elif line.startswith("*Category="):
                cur_cats = line[10:].split(",")
                for c in cur_cats:
                    if categories is not None and c not in categories:
                        self.err(name, "unknown category %r" % c)
            elif line.startswith("*Keyword [100TH]="):
                keyword = True
            elif line.startswith("*") or line.startswith("//"):
                continue
            else:
                count += 1
                if not cur_flags:
                    self.err(name, "name %r belongs to no flag" % line)
                if categories is not None and not cur_cats:
                    self.err(name, "name %r belongs to no category" % line)
                if "*" in cur_flags:
                    covered.update(cur_cats)
                for tok in re.findall(r"\[[^\]]*\]", line):
                    if tok not in ("[100NUMBER]", "[100TH]"):
                        self.err(name, "unknown placeholder %s" % tok)
        if not keyword:
            self.err(name, "no *Keyword [100TH]= line")
        if categories is not None:
            for c in categories:
                if c not in covered:
                    self.err(name, "no name for category %r under flag *" % c)
        return count

    def check_names(self):
        cats = sorted(set(u["cat"] for u in self.units.values()))
        self.check_name_list("UnitNames.txt", cats)
        self.check_name_list("AirfieldNames.txt", None)
        cities = self.utf16_lines("CityNames.txt")
        names = [c.strip(" ") for c in cities]
        if len(names) < 200:
            self.err("CityNames.txt", "only %d names" % len(names))
        dup = set(n for n in names if names.count(n) > 1)
        if dup:
            self.err("CityNames.txt", "repeated names: %s" % ", ".join(sorted(dup)))
        self.utf16_lines("RawEnglishUnicode.txt")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(here), "data")
    c = Checker(data)
    c.check_unitset(os.path.join(data, "Unitsets", DEFAULT_UNITSET))
    if hasattr(c, "units"):
        c.check_unit_images()
        c.check_names()
    c.check_flags()
    for e in c.errors:
        print("error: " + e)
    if c.errors:
        print("%d error(s)" % len(c.errors))
        return 1
    print("ok: %d units, %d buildings, %d technologies, %d combat types, %d movement types"
          % (len(c.units), len(c.buildings), len(c.techs), len(c.combat_types),
             len(c.movement_types)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
