// Mail written by a computer player leaves from the server world as an
// in-game mail event, so the host files it with the game's other mail and
// the addressee's machine receives it.
#pragma once

#include <functional>

class CMessage2;
class CWorldDescServer;
struct CAIMail;

// False when the world does not know the sender as a computer player. The
// sink receives the message; without one it goes through the message manager.
bool SendComputerMail(CWorldDescServer& world, const CAIMail& mail,
                      const std::function<void(CMessage2&)>& sink = {});
