<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="it_IT">
<context>
    <name>AdjustmentsNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="64" />
        <source>Adjustments</source>
        <translation>Regolazioni</translation>
    </message>
</context>
<context>
    <name>CropBottomToolBar</name>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="24" />
        <source>Free form</source>
        <translation>Forma libera</translation>
    </message>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="25" />
        <source>Original proportions</source>
        <translation>Proporzioni originali</translation>
    </message>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="26" />
        <source>Square</source>
        <translation>Quadrato</translation>
    </message>
</context>
<context>
    <name>FineTuneHDRImageScenePivot</name>
    <message>
        <location filename="../../FineTuneHDRImageScenePivot.cpp" line="31" />
        <source>Image: %1 x %2 x %3 - %4 bits/channel</source>
        <translation>Immagine: %1 x %2 x %3 - %4 bit/canale</translation>
    </message>
</context>
<context>
    <name>FineTuneNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="66" />
        <source>Fine-tune</source>
        <translation>Rifinitura</translation>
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
        <translation>Modulo</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="33" />
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="49" />
        <source>Minimize</source>
        <translation>Riduci a icona</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="65" />
        <source>Maximize</source>
        <translation>Ingrandisci</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="81" />
        <source>Restore</source>
        <translation>Ripristina</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="97" />
        <source>Help</source>
        <translation>Guida</translation>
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
        <translation>Passo 1: Unione</translation>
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
Questa azione reimposta l'allineamento e cancella le pennellate. Continuare?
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
        <translation>Memoria insufficiente per completare questa azione. Chiudere uno o più documenti o applicazioni e riprovare.</translation>
    </message>
</context>
<context>
    <name>ProcessingDialog</name>
    <message>
        <location filename="../../ProcessingDialog.ui" line="29" />
        <source>Processing</source>
        <translation>Elaborazione</translation>
    </message>
    <message>
        <location filename="../../ProcessingDialog.ui" line="96" />
        <source>Cancel</source>
        <translation>Annulla</translation>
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
        <translation>È stata rilevata un'immagine di dimensioni diverse!</translation>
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
        <translation>Divisione</translation>
    </message>
</context>
<context>
    <name>WelcomeDialog</name>
    <message>
        <location filename="../../../ui/WelcomeDialog.cpp" line="11" />
        <source>Don't show this window again</source>
        <translation>Non mostrare più questa finestra</translation>
    </message>
    <message>
        <location filename="../../../ui/WelcomeDialog.cpp" line="13" />
        <source>Getting Started</source>
        <translation>Guida introduttiva</translation>
    </message>
</context>
</TS>