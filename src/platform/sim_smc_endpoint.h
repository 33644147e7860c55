#pragma once
// Opens the simulated SMC to the bundle's SMC tool (see sim_smc_endpoint.cpp). Called when the
// program first opens the SMC; later calls do nothing.
namespace platform::sim {
void ensureSmcEndpoint();
// How long a client may take to send its request line (default 5 s); tests shorten it.
void setSmcClientReadLimit(int ms);
}
