<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="fr_FR">
<context>
    <name>AdjustmentsNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="64" />
        <source>Adjustments</source>
        <translation>Réglages</translation>
    </message>
</context>
<context>
    <name>CropBottomToolBar</name>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="24" />
        <source>Free form</source>
        <translation>Forme libre</translation>
    </message>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="25" />
        <source>Original proportions</source>
        <translation>Proportions d&apos;origine</translation>
    </message>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="26" />
        <source>Square</source>
        <translation>Carré</translation>
    </message>
</context>
<context>
    <name>FineTuneHDRImageScenePivot</name>
    <message>
        <location filename="../../FineTuneHDRImageScenePivot.cpp" line="31" />
        <source>Image: %1 x %2 x %3 - %4 bits/channel</source>
        <translation>Image : %1 x %2 x %3 - %4 bits/canal</translation>
    </message>
</context>
<context>
    <name>FineTuneNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="66" />
        <source>Fine-tune</source>
        <translation>Réglage fin</translation>
    </message>
</context>
<context>
    <name>HDRFrame</name>
    <message>
        <location filename="../../HDRFrame.cpp" line="40" />
        <source>ZandrelHDR</source>
        <translation>ZandrelHDR</translation>
    </message>
</context>
<context>
    <name>MacSystemMenu</name>
    <message>
        <location filename="../../MacSystemMenu.ui" line="14" />
        <source>Form</source>
        <translation>Formulaire</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="33" />
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="49" />
        <source>Minimize</source>
        <translation>Réduire</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="65" />
        <source>Maximize</source>
        <translation>Agrandir</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="81" />
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="97" />
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="133" />
        <source>ZandrelHDR</source>
        <translation>ZandrelHDR</translation>
    </message>
</context>
<context>
    <name>MergeControlPanel</name>
    <message>
        <location filename="../../../ui/MergeControlPanelForm.h" line="1" />
        <source>Step 1: Merge</source>
        <translation>Étape 1 : Fusion</translation>
    </message>
</context>
<context>
    <name>MergeSlideSourceGuard</name>
    <message>
        <location filename="../../MergeSlideSourceGuard.cpp" line="28" />
        <source>
This action will reset the aligment and clear brushstrokes.Do you want to continue?
</source>
        <translation>
Cette action réinitialise l'alignement et efface les coups de pinceau. Voulez-vous continuer ?
</translation>
    </message>
</context>
<context>
    <name>NotificationMessageBox</name>
    <message>
        <location filename="../../EventNotifier.cpp" line="17" />
        <source>Zandrel HDR</source>
        <translation>Zandrel HDR</translation>
    </message>
    <message>
        <location filename="../../EventNotifier.cpp" line="18" />
        <source>Not enough memory to complete this action. Please close one or more documents or applications and try again.</source>
        <translation>Mémoire insuffisante pour terminer cette action. Fermez un ou plusieurs documents ou applications, puis réessayez.</translation>
    </message>
</context>
<context>
    <name>ProcessingDialog</name>
    <message>
        <location filename="../../ProcessingDialog.ui" line="29" />
        <source>Processing</source>
        <translation>Traitement</translation>
    </message>
    <message>
        <location filename="../../ProcessingDialog.ui" line="96" />
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../../HDRImageReader.cpp" line="97" />
        <source>1/%1 sec</source>
        <translation>1/%1 s</translation>
    </message>
    <message>
        <location filename="../../HDRImageReader.cpp" line="99" />
        <source>%1 sec</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <location filename="../../HDRImageReader.cpp" line="105" />
        <source>f/%1</source>
        <translation>f/%1</translation>
    </message>
    <message>
        <location filename="../../ImageLoader.cpp" line="75" />
        <source>Different size of image was detected!</source>
        <translation>Une image de taille différente a été détectée !</translation>
    </message>
    <message>
        <location filename="../../ImageLoader.cpp" line="161" />
        <source>Zandrel HDR</source>
        <translation>Zandrel HDR</translation>
    </message>
</context>
<context>
    <name>SplitNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="62" />
        <source>Split</source>
        <translation>Division</translation>
    </message>
</context>
<context>
    <name>WelcomeDialog</name>
    <message>
        <location filename="../../../ui/WelcomeDialog.cpp" line="11" />
        <source>Don't show this window again</source>
        <translation>Ne plus afficher cette fenêtre</translation>
    </message>
    <message>
        <location filename="../../../ui/WelcomeDialog.cpp" line="13" />
        <source>Getting Started</source>
        <translation>Premiers pas</translation>
    </message>
</context>
</TS>