/*
 * Resolves a seed into a filled Scheme by walking two tables in step: entry i of dynamicRoles()
 * yields the colour and entry i of schemeRoles names the member that receives it. They are matched
 * by position alone, so a role added, moved or removed in one table needs the same change in the
 * other.
 */
#include "material/scheme.h"

#include "material/dynamic_color.h"

namespace korvel::material {

// One argument yields both the name string and the member pointer, so the two cannot drift apart.
#define KORVEL_ROLE(name)                                                                                              \
    SchemeRole { #name, &Scheme::name }
// The size is repeated in the header's declaration; with too few entries the rest would hold null
// names and member pointers.
const std::array<SchemeRole, 46> schemeRoles = {
    KORVEL_ROLE(primary),
    KORVEL_ROLE(onPrimary),
    KORVEL_ROLE(primaryContainer),
    KORVEL_ROLE(onPrimaryContainer),
    KORVEL_ROLE(primaryFixed),
    KORVEL_ROLE(primaryFixedDim),
    KORVEL_ROLE(onPrimaryFixed),
    KORVEL_ROLE(onPrimaryFixedVariant),
    KORVEL_ROLE(secondary),
    KORVEL_ROLE(onSecondary),
    KORVEL_ROLE(secondaryContainer),
    KORVEL_ROLE(onSecondaryContainer),
    KORVEL_ROLE(secondaryFixed),
    KORVEL_ROLE(secondaryFixedDim),
    KORVEL_ROLE(onSecondaryFixed),
    KORVEL_ROLE(onSecondaryFixedVariant),
    KORVEL_ROLE(tertiary),
    KORVEL_ROLE(onTertiary),
    KORVEL_ROLE(tertiaryContainer),
    KORVEL_ROLE(onTertiaryContainer),
    KORVEL_ROLE(tertiaryFixed),
    KORVEL_ROLE(tertiaryFixedDim),
    KORVEL_ROLE(onTertiaryFixed),
    KORVEL_ROLE(onTertiaryFixedVariant),
    KORVEL_ROLE(error),
    KORVEL_ROLE(onError),
    KORVEL_ROLE(errorContainer),
    KORVEL_ROLE(onErrorContainer),
    KORVEL_ROLE(surface),
    KORVEL_ROLE(onSurface),
    KORVEL_ROLE(surfaceDim),
    KORVEL_ROLE(surfaceBright),
    KORVEL_ROLE(surfaceContainerLowest),
    KORVEL_ROLE(surfaceContainerLow),
    KORVEL_ROLE(surfaceContainer),
    KORVEL_ROLE(surfaceContainerHigh),
    KORVEL_ROLE(surfaceContainerHighest),
    KORVEL_ROLE(onSurfaceVariant),
    KORVEL_ROLE(outline),
    KORVEL_ROLE(outlineVariant),
    KORVEL_ROLE(shadow),
    KORVEL_ROLE(scrim),
    KORVEL_ROLE(inverseSurface),
    KORVEL_ROLE(onInverseSurface),
    KORVEL_ROLE(inversePrimary),
    KORVEL_ROLE(surfaceTint),
};
#undef KORVEL_ROLE

Scheme schemeFromSeed(Argb seed, Variant variant, bool dark, double contrast)
{
    const DynamicScheme dynamic = DynamicScheme::make(seed, variant, dark, contrast);
    Scheme scheme;
    // Set by hand because it is a flag, not a role in the table.
    scheme.dark = dark;
    const auto& roles = dynamicRoles();
    for (std::size_t i = 0; i < roles.size(); ++i) {
        // The role function picks the colour's definition, and argb resolves it against this
        // scheme.
        scheme.*schemeRoles[i].member = roles[i](dynamic).argb(dynamic);
    }
    return scheme;
}

} // namespace korvel::material
