// The agent manager: the registries of live agent sessions. Registered by the setup step as managed
// state; the live-session control fills it when it is built.
#pragma once

namespace halvo::agent {

struct AgentManager {};

}  // namespace halvo::agent
