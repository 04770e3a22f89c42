// Temporary stand-ins for start and end steps of subsystems that have not
// landed yet; their real definitions replace these at link time.
__attribute__((weak)) int StartAcm() { return 0; }
__attribute__((weak)) int EndAcm() { return 0; }
