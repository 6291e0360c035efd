// The reset tool: restarts the device through its architecture driver, or, on the model
// whose driver cannot be opened, through the processor's software-reset register.
#pragma once

#include <cstdint>

void DgResetDevice(); // returns only where neither way exists
