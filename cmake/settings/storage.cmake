# Local storage secrets. The proxy core reads the configuration files with the same secret and labels, so a build
# that changes them needs a core built with the same values.
korvel_setting(StorageConfigSecret STRING "ca4447575bcec5173b300eff0526edee9aad664e2a97226d91282d4ecf691182"
    "Configuration secret (64 hexadecimal digits) from which the keys of encrypted preferences and core files derive")
korvel_setting(StorageDiskKeyLabel STRING "korvel-disk"
    "Label (11 ASCII characters) of the AES-256-GCM key of the core configuration files")
korvel_setting(StorageDiskMaskLabel STRING "korvel-xor"
    "Label (10 ASCII characters) of the exclusive-or mask of the core configuration files")
