// CStreamObject: the common base of everything the object reader rebuilds
// (map objects, orders, flat records, messages, game events, animations), so a
// reader can hand back any of them through one owning pointer.
#pragma once

class CStreamObject {
public:
    CStreamObject() = default;
    virtual ~CStreamObject() = default;
    CStreamObject(const CStreamObject&) = default;
    CStreamObject& operator=(const CStreamObject&) = default;
};
