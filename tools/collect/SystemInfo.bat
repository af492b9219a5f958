@echo off
rem The system information for the support collector (QorNeloCollect.exe):
rem msinfo32 writes it into the temporary folder as SystemInfo.nfo, which the
rem collector takes once this batch has ended.
msinfo32 /nfo "%TEMP%\SystemInfo.nfo"
