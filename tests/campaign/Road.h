// The roads a seed takes to the writer: dolvar one command a run, a dolvar console
// session of several commands, dolvar with two writers numbered by WriterSetting.ini,
// and command-mode lines driving the real main window. A seed's road is drawn apart
// from its plan, so a road's plans stay as they were when another road joins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace campaign {

// Window: the smaller campaign in the real window under X, a test of its own; the
// soak draws the others. SecondProcess: a session with another process downloading
// between its commands; SecondUser: two users' runs on one writer; Host: an outside
// program on Tessaro's host exports.
enum class Road { Dolvar, Session, Writers, CommandMode, Window, SecondProcess, SecondUser, Host };
inline constexpr Road kRoads[] = {Road::Dolvar,        Road::Session,    Road::Writers, Road::CommandMode,
                                  Road::SecondProcess, Road::SecondUser, Road::Host};

const char* RoadName(Road road);
std::optional<Road> ParseRoad(const std::string& name);
// The road of a seed that was given none: most seeds on the plain dolvar road.
Road DrawRoad(std::uint64_t seed);

} // namespace campaign
