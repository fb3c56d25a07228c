// Unload entry of the shared library libcorvexapi.so (built only there): when
// the library leaves the process, every handle still open is closed.
//
// Notes:
// - The trace server the interface made is stopped too; its writer thread
//   must not run on in a library that is no longer mapped. The desktop
//   program links the static library, and there the device table's owner
//   closes it.
// - A program that loaded the library at run time and ends without unloading
//   it runs this entry only after the library's static objects are destroyed.
//   Everything it reaches (the device table, the global trace channel, the
//   trace server's pointer and level names, the server socket table that the
//   trace monitor gives its socket back to) is therefore never destroyed.
// - The handles are closed together within one shutdown time: a program that
//   ends while callbacks run (an interpreter that ends the threads entering
//   it while it shuts down) would otherwise wait that time once per handle.
//   Every handle's callbacks are cleared in one pass before anything waits,
//   so no callback starts once this entry has begun. One that starts
//   earlier, after the program's own run-time has ended (an interpreter
//   shut down before the library), is beyond the library's reach: such a
//   program closes its handles, or clears their callbacks, first.
#include "devicemanager.h"
#include "flatinterface.h"

namespace
{
__attribute__((destructor)) void OnLibraryUnload()
{
    CloseAllDevices();
    StopAPITrace();
}
}  // namespace
