# Limits of a user's override script run.
korvel_setting(ScriptMemoryLimitMiB INT 64 "Memory an override script may use, in MiB")
korvel_setting(ScriptTimeLimitMs INT 10000 "Time an override script may run before it is stopped, in milliseconds")
