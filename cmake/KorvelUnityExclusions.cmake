# Sources a unity build batches apart, paths from the checkout's root.
#
# KORVEL_UNITY_ALONE: compiled on their own.
set(KORVEL_UNITY_ALONE
    # Batched, GCC 12 inlines a string concatenation differently and warns falsely of a copy out of bounds
    # (-Warray-bounds in char_traits::copy).
    client/src/util/indexing.cpp
    # A file-local name of each clashes with another source of its target, a pair not yet named below.
    client/tests/app/global_state_test.cpp
    client/tests/core/helper_host_test.cpp
    client/tests/core/windows_helper_client_test.cpp
    client/tests/providers/runtime_providers_test.cpp
    client/tests/providers/setting_providers_test.cpp
    client/tests/shell/tray_test.cpp
    client/tests/storage/config_encrypt_test.cpp
)

# KORVEL_UNITY_EXCLUDED: each defines a file-local name (in its anonymous namespace) that another source of the same
# target defines too. The target's other sources are batched first, in their order; each of these then joins the
# first batch with room that holds none of the sources KORVEL_UNITY_APART pairs it with, or else a new batch. (Each
# compiled alone cost about 15 CPU-seconds, most of it parsing the same headers as its target's batches.)
set(KORVEL_UNITY_EXCLUDED
    client/src/core/desktop/windows_helper_client.cpp
    client/src/database/rows.cpp
    client/src/material/dynamic_scheme.cpp
    client/src/material/hct_solver.cpp
    client/src/material/temperature_cache.cpp
    client/src/navigation/status_manager.cpp
    client/src/panel/api_service_account.cpp
    client/src/panel/api_service_orders.cpp
    client/src/panel/customer_service.cpp
    client/src/panel/host_selection.cpp
    client/src/panel/reset_traffic_purchase.cpp
    client/src/panel/tessiv_adapters.cpp
    client/src/panel/tessiv_commerce_adapters.cpp
    client/src/panel/tessiv_http_account.cpp
    client/src/panel/tessiv_http_commerce.cpp
    client/src/panel/tessiv_http_knowledge.cpp
    client/src/panel/tessiv_http_rewards.cpp
    client/src/panel/tessiv_knowledge_adapters.cpp
    client/src/panel/tessiv_plan_adapters.cpp
    client/src/panel/tessiv_rewards_adapters.cpp
    client/src/panel/tessiv_site_config.cpp
    client/src/providers/actions/setup_action.cpp
    client/src/providers/actions/setup_rules.cpp
    client/src/providers/panel_notifiers.cpp
    client/src/providers/screen_state.cpp
    client/src/providers/services.cpp
    client/src/storage/preferences.cpp
    client/src/widgets/list_item.cpp
    client/src/widgets/list_section.cpp
    client/src/widgets/page_scaffold.cpp
    client/tests/core/core_mixed_port_test.cpp
    client/tests/core/core_pipe_test.cpp
    client/tests/core/core_rpc_client_test.cpp
    client/tests/core/desktop_core_lifecycle_test.cpp
    client/tests/core/desktop_core_transport_binding_test.cpp
    client/tests/core/ipc_core_transport_test.cpp
    client/tests/core/transport_fault_injection_test.cpp
    client/tests/database/daos_test.cpp
    client/tests/l10n/translated_catalogues_test.cpp
    client/tests/material/scheme_test.cpp
    client/tests/models/config_test.cpp
    client/tests/models/core_records_test.cpp
    client/tests/models/rule_test.cpp
    client/tests/pages/settings/port_dialog_controller_test.cpp
    client/tests/pages/settings/settings_validation_test.cpp
    client/tests/panel/config_failover_test.cpp
    client/tests/panel/tessiv_http_test.cpp
    client/tests/plugins/vyre_api/vyre_api_test.cpp
    client/tests/profile/tasks_test.cpp
    client/tests/providers/screen_state_test.cpp
    client/tests/util/masking_test.cpp
    helper/tests/routes_test.cpp
    helper/tests/service_posix_test.cpp
    testing/gallery/pages/account_screens.cpp
    testing/gallery/pages/commerce_screens.cpp
    testing/gallery/pages/dashboard_l10n.cpp
    testing/gallery/pages/home_account.cpp
    testing/gallery/pages/home_views.cpp
    testing/gallery/pages/settings_app.cpp
    testing/gallery/pages/settings_config.cpp
    testing/gallery/pages/widgets_dialogs.cpp
    testing/gallery/pages/widgets_sheets.cpp
    testing/panel_server/sign_up_routes.cpp
)

# Two sources of one target that define the same file-local name (the first one of KORVEL_UNITY_EXCLUDED): never in
# one batch. A new clash shows as a redefinition naming both files; add the pair, and the first to the list above.
set(KORVEL_UNITY_APART
    "client/src/core/desktop/windows_helper_client.cpp client/src/core/core_rpc_client.cpp"
    "client/src/database/rows.cpp client/src/database/migration.cpp"
    "client/src/material/dynamic_scheme.cpp client/src/material/dynamic_color.cpp"
    "client/src/material/dynamic_scheme.cpp client/src/material/temperature_cache.cpp"
    "client/src/material/hct_solver.cpp client/src/material/color_math.cpp"
    "client/src/material/temperature_cache.cpp client/src/material/dynamic_color.cpp"
    "client/src/navigation/status_manager.cpp client/src/navigation/dialog_route.cpp"
    "client/src/panel/api_service_account.cpp client/src/panel/api_service.cpp"
    "client/src/panel/api_service_account.cpp client/src/panel/api_service_rewards.cpp"
    "client/src/panel/api_service_account.cpp client/src/panel/tessiv_http_account.cpp"
    "client/src/panel/api_service_orders.cpp client/src/panel/api_service_invite.cpp"
    "client/src/panel/api_service_orders.cpp client/src/panel/tessiv_http_commerce.cpp"
    "client/src/panel/host_selection.cpp client/src/panel/api_replay_chain.cpp"
    "client/src/panel/host_selection.cpp client/src/panel/tessiv_adapters.cpp"
    "client/src/panel/reset_traffic_purchase.cpp client/src/panel/checkout_runner.cpp"
    "client/src/panel/tessiv_adapters.cpp client/src/panel/api_replay_chain.cpp"
    "client/src/panel/tessiv_commerce_adapters.cpp client/src/panel/tessiv_account_adapters.cpp"
    "client/src/panel/tessiv_commerce_adapters.cpp client/src/panel/tessiv_knowledge_adapters.cpp"
    "client/src/panel/tessiv_commerce_adapters.cpp client/src/panel/tessiv_rewards_adapters.cpp"
    "client/src/panel/tessiv_commerce_adapters.cpp client/src/panel/tessiv_site_config.cpp"
    "client/src/panel/tessiv_http_account.cpp client/src/panel/api_service.cpp"
    "client/src/panel/tessiv_http_account.cpp client/src/panel/tessiv_http_commerce.cpp"
    "client/src/panel/tessiv_http_account.cpp client/src/panel/tessiv_http_rewards.cpp"
    "client/src/panel/tessiv_http_commerce.cpp client/src/panel/api_service_invite.cpp"
    "client/src/panel/tessiv_http_commerce.cpp client/src/panel/tessiv_http_rewards.cpp"
    "client/src/panel/tessiv_http_knowledge.cpp client/src/panel/api_service_rewards.cpp"
    "client/src/panel/tessiv_http_rewards.cpp client/src/panel/api_service_rewards.cpp"
    "client/src/panel/tessiv_knowledge_adapters.cpp client/src/panel/tessiv_plan_adapters.cpp"
    "client/src/panel/tessiv_rewards_adapters.cpp client/src/panel/tessiv_account_adapters.cpp"
    "client/src/panel/tessiv_rewards_adapters.cpp client/src/panel/tessiv_site_config.cpp"
    "client/src/panel/tessiv_site_config.cpp client/src/panel/tessiv_account_adapters.cpp"
    "client/src/providers/actions/setup_action.cpp client/src/providers/actions/proxies_action.cpp"
    "client/src/providers/actions/setup_action.cpp client/src/providers/actions/setup_rules.cpp"
    "client/src/providers/actions/setup_rules.cpp client/src/providers/actions/proxies_action.cpp"
    "client/src/providers/panel_notifiers.cpp client/src/providers/panel_action.cpp"
    "client/src/providers/panel_notifiers.cpp client/src/providers/screen_state.cpp"
    "client/src/providers/panel_notifiers.cpp client/src/providers/services.cpp"
    "client/src/providers/screen_state.cpp client/src/providers/panel_action.cpp"
    "client/src/providers/screen_state.cpp client/src/providers/proxy_group_state.cpp"
    "client/src/providers/screen_state.cpp client/src/providers/services.cpp"
    "client/src/providers/services.cpp client/src/providers/panel_action.cpp"
    "client/src/storage/preferences.cpp client/src/storage/migration.cpp"
    "client/src/widgets/list_item.cpp client/src/widgets/list_editor.cpp"
    "client/src/widgets/list_item.cpp client/src/widgets/page_scaffold.cpp"
    "client/src/widgets/list_item.cpp client/src/widgets/popup_menu.cpp"
    "client/src/widgets/list_section.cpp client/src/widgets/list_editor.cpp"
    "client/src/widgets/page_scaffold.cpp client/src/widgets/list_editor.cpp"
    "client/src/widgets/page_scaffold.cpp client/src/widgets/popup_menu.cpp"
    "client/tests/core/core_mixed_port_test.cpp client/tests/core/core_end_to_end_test.cpp"
    "client/tests/core/core_mixed_port_test.cpp client/tests/core/core_pipe_test.cpp"
    "client/tests/core/core_pipe_test.cpp client/tests/core/core_end_to_end_test.cpp"
    "client/tests/core/core_rpc_client_test.cpp client/tests/core/core_controller_test.cpp"
    "client/tests/core/core_rpc_client_test.cpp client/tests/core/desktop_core_lifecycle_test.cpp"
    "client/tests/core/core_rpc_client_test.cpp client/tests/core/desktop_core_transport_binding_test.cpp"
    "client/tests/core/core_rpc_client_test.cpp client/tests/core/ipc_core_transport_test.cpp"
    "client/tests/core/core_rpc_client_test.cpp client/tests/core/transport_fault_injection_test.cpp"
    "client/tests/core/desktop_core_lifecycle_test.cpp client/tests/core/core_controller_test.cpp"
    "client/tests/core/desktop_core_lifecycle_test.cpp client/tests/core/desktop_core_transport_binding_test.cpp"
    "client/tests/core/desktop_core_lifecycle_test.cpp client/tests/core/ipc_core_transport_test.cpp"
    "client/tests/core/desktop_core_lifecycle_test.cpp client/tests/core/transport_fault_injection_test.cpp"
    "client/tests/core/desktop_core_transport_binding_test.cpp client/tests/core/core_controller_test.cpp"
    "client/tests/core/desktop_core_transport_binding_test.cpp client/tests/core/ipc_core_transport_test.cpp"
    "client/tests/core/desktop_core_transport_binding_test.cpp client/tests/core/transport_fault_injection_test.cpp"
    "client/tests/core/ipc_core_transport_test.cpp client/tests/core/core_controller_test.cpp"
    "client/tests/core/ipc_core_transport_test.cpp client/tests/core/transport_fault_injection_test.cpp"
    "client/tests/core/transport_fault_injection_test.cpp client/tests/core/core_controller_test.cpp"
    "client/tests/database/daos_test.cpp client/tests/database/connection_test.cpp"
    "client/tests/l10n/translated_catalogues_test.cpp client/tests/l10n/app_localizations_test.cpp"
    "client/tests/material/scheme_test.cpp client/tests/material/hct_test.cpp"
    "client/tests/models/config_test.cpp client/tests/models/clash_config_test.cpp"
    "client/tests/models/config_test.cpp client/tests/models/core_records_test.cpp"
    "client/tests/models/config_test.cpp client/tests/models/rule_test.cpp"
    "client/tests/models/core_records_test.cpp client/tests/models/clash_config_test.cpp"
    "client/tests/models/core_records_test.cpp client/tests/models/rule_test.cpp"
    "client/tests/models/rule_test.cpp client/tests/models/clash_config_test.cpp"
    "client/tests/pages/settings/port_dialog_controller_test.cpp client/tests/pages/settings/added_rules_test.cpp"
    "client/tests/pages/settings/port_dialog_controller_test.cpp client/tests/pages/settings/developer_mode_detector_test.cpp"
    "client/tests/pages/settings/port_dialog_controller_test.cpp client/tests/pages/settings/settings_validation_test.cpp"
    "client/tests/pages/settings/settings_validation_test.cpp client/tests/pages/settings/added_rules_test.cpp"
    "client/tests/panel/config_failover_test.cpp client/tests/panel/api_replay_chain_test.cpp"
    "client/tests/panel/tessiv_http_test.cpp client/tests/panel/api_service_test.cpp"
    "client/tests/plugins/vyre_api/vyre_api_test.cpp client/tests/plugins/vyre_api/pipe_wire_test.cpp"
    "client/tests/profile/tasks_test.cpp client/tests/profile/profile_sanitizer_test.cpp"
    "client/tests/providers/screen_state_test.cpp client/tests/providers/database_providers_test.cpp"
    "client/tests/util/masking_test.cpp client/tests/util/common_print_test.cpp"
    "helper/tests/routes_test.cpp helper/tests/http_server_test.cpp"
    "helper/tests/service_posix_test.cpp helper/tests/helper_tasks_test.cpp"
    "helper/tests/service_posix_test.cpp helper/tests/http_server_test.cpp"
    "testing/gallery/pages/account_screens.cpp testing/gallery/pages/account_l10n.cpp"
    "testing/gallery/pages/account_screens.cpp testing/gallery/pages/commerce_screens.cpp"
    "testing/gallery/pages/commerce_screens.cpp testing/gallery/pages/account_l10n.cpp"
    "testing/gallery/pages/dashboard_l10n.cpp testing/gallery/pages/account_l10n.cpp"
    "testing/gallery/pages/home_account.cpp testing/gallery/pages/dashboard_main.cpp"
    "testing/gallery/pages/home_account.cpp testing/gallery/pages/dashboard_tiles.cpp"
    "testing/gallery/pages/home_account.cpp testing/gallery/pages/foundation_overlays.cpp"
    "testing/gallery/pages/home_account.cpp testing/gallery/pages/home_views.cpp"
    "testing/gallery/pages/home_account.cpp testing/gallery/pages/shell_window.cpp"
    "testing/gallery/pages/home_views.cpp testing/gallery/pages/dashboard_main.cpp"
    "testing/gallery/pages/home_views.cpp testing/gallery/pages/dashboard_tiles.cpp"
    "testing/gallery/pages/home_views.cpp testing/gallery/pages/widgets_scaffold.cpp"
    "testing/gallery/pages/settings_app.cpp testing/gallery/pages/home_resources.cpp"
    "testing/gallery/pages/settings_app.cpp testing/gallery/pages/settings_config.cpp"
    "testing/gallery/pages/settings_app.cpp testing/gallery/pages/settings_extras.cpp"
    "testing/gallery/pages/settings_config.cpp testing/gallery/pages/home_resources.cpp"
    "testing/gallery/pages/settings_config.cpp testing/gallery/pages/settings_extras.cpp"
    "testing/gallery/pages/widgets_dialogs.cpp testing/gallery/pages/foundation_overlays.cpp"
    "testing/gallery/pages/widgets_sheets.cpp testing/gallery/pages/foundation_overlays.cpp"
    "testing/panel_server/sign_up_routes.cpp testing/panel_server/account_routes.cpp"
)
