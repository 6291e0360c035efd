// Registration of the named state of each model with the device's registry.
#pragma once

namespace sim {

class Device;

void RegisterIdentityKeys(Device &d); // model_name, code_page, hw_option, versions
void RegisterScreenKeys(Device &d);   // screen.*, lcd.*, font.type
void RegisterClockKeys(Device &d);    // clock.date, clock.time, time.uptime_ms
void RegisterSystemKeys(Device &d);   // sysvar.N, power.*, heap.*, fault.alloc, events.*
void RegisterDiskKeys(Device &d);     // drive.A .. drive.Z

} // namespace sim
