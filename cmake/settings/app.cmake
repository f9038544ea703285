korvel_setting(AppName STRING "Korvel" "Application name shown to the user and used for file names")
korvel_setting(AppVersion STRING "${PROJECT_VERSION}" "Application version")
