<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>cv::AdmittanceWindow</name>
    <message>
        <source>Admittance</source>
        <translation>アドミタンス分光</translation>
    </message>
    <message>
        <source>Admittance spectroscopy</source>
        <translation>アドミタンス分光</translation>
    </message>
    <message>
        <source>Unticked: ln ω₀ against 1/T, without the T² of the prefactor</source>
        <translation>オフ: 前指数因子の T² を除かず ln ω₀ を 1/T に対してプロット</translation>
    </message>
    <message>
        <source>The effective mass for the capture cross-section</source>
        <translation>捕獲断面積の計算に使う有効質量</translation>
    </message>
    <message>
        <source>for the DOS</source>
        <translation>状態密度用</translation>
    </message>
    <message>
        <source>The built-in potential: with εr, the density of states</source>
        <translation>拡散電位: εr と合わせて状態密度を求めます</translation>
    </message>
    <message>
        <source>The relative permittivity: with Vbi, the density of states</source>
        <translation>比誘電率: Vbi と合わせて状態密度を求めます</translation>
    </message>
    <message>
        <source>Area [m²]</source>
        <translation>面積 [m²]</translation>
    </message>
    <message>
        <source>from the file</source>
        <translation>ファイルの値</translation>
    </message>
    <message>
        <source>The junction area; else each file&apos;s own</source>
        <translation>接合面積 (空欄なら各ファイルの値)</translation>
    </message>
    <message>
        <source>Add files…</source>
        <translation>ファイルを追加…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Export results…</source>
        <translation>結果を書き出す…</translation>
    </message>
    <message>
        <source>Report (PDF)…</source>
        <translation>レポート (PDF)…</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>G/ω peak [Hz]</source>
        <translation>G/ω ピーク [Hz]</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>求め方</translation>
    </message>
    <message>
        <source>Used</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>Add C-f files</source>
        <translation>C–f ファイルを追加</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>結果を書き出す</translation>
    </message>
    <message>
        <source>JSON lines (*.json)</source>
        <translation>JSON Lines (*.json)</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>レポートを保存</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文書 (*.pdf)</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a number</source>
        <translation>%1: 「%2」は数値ではありません</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>面積</translation>
    </message>
    <message>
        <source> at %1 V</source>
        <translation>、バイアス %1 V</translation>
    </message>
    <message>
        <source>, trap %1</source>
        <translation>、トラップ %1</translation>
    </message>
    <message>
        <source>; ξ = %1 s⁻¹ K⁻², σ = %2 m² (m* = %3 m₀)</source>
        <translation>; ξ = %1 s⁻¹ K⁻²、捕獲断面積 σ = %2 m² (m* = %3 m₀)</translation>
    </message>
    <message>
        <source>; ν₀ = %1 s⁻¹ (no T²: no cross-section)</source>
        <translation>; ν₀ = %1 s⁻¹ (T² なしのため捕獲断面積は求めません)</translation>
    </message>
    <message>
        <source>Density of states: give Vbi and εr (and the area where the files state none).</source>
        <translation>状態密度: Vbi と εr を入力してください (ファイルに面積がなければ面積も)。</translation>
    </message>
    <message>
        <source>No C-f curves: add files of C (or impedance) against frequency, one per temperature.</source>
        <translation>C–f 曲線がありません: 温度ごとの C (またはインピーダンス) 対 周波数のファイルを追加してください。</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>no: </source>
        <translation>いいえ: </translation>
    </message>
    <message>
        <source>Area: </source>
        <translation>面積: </translation>
    </message>
    <message>
        <source>no</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Untick a temperature to leave it out of the Arrhenius fit</source>
        <translation>チェックを外すとその温度をアレニウスフィットから除外します</translation>
    </message>
    <message>
        <source>no: left out by you</source>
        <translation>いいえ: ユーザーが除外</translation>
    </message>
    <message>
        <source>fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>derivative</source>
        <translation>微分のピーク</translation>
    </message>
    <message>
        <source>Ea = %1 eV over %2 temperatures</source>
        <translation>Ea = %1 eV (%2 温度)</translation>
    </message>
</context>
<context>
    <name>cv::ChartExport</name>
    <message>
        <source>drawing failed</source>
        <translation>描画に失敗しました</translation>
    </message>
</context>
<context>
    <name>cv::ChartView</name>
    <message>
        <source>Save data as CSV</source>
        <translation>データを CSV で保存</translation>
    </message>
    <message>
        <source>Save image as</source>
        <translation>画像を保存</translation>
    </message>
    <message>
        <source>Copy data</source>
        <translation>データをコピー</translation>
    </message>
    <message>
        <source>Save data as CSV…</source>
        <translation>データを CSV で保存…</translation>
    </message>
    <message>
        <source>Save image as…</source>
        <translation>画像を保存…</translation>
    </message>
    <message>
        <source>Logarithmic y axis</source>
        <translation>y 軸を対数目盛にする</translation>
    </message>
    <message>
        <source>Reset view</source>
        <translation>表示をリセット</translation>
    </message>
</context>
<context>
    <name>cv::CurveList</name>
    <message>
        <source>File / curve</source>
        <translation>ファイル / 曲線</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>点数</translation>
    </message>
    <message>
        <source>
area %1 m²</source>
        <translation>
面積 %1 m²</translation>
    </message>
    <message>
        <source>
C %1 from </source>
        <translation>
C (%1) の元の列: </translation>
    </message>
    <message>
        <source>1 curve</source>
        <translation>1 曲線</translation>
    </message>
    <message>
        <source>%1 curves</source>
        <translation>%1 曲線</translation>
    </message>
</context>
<context>
    <name>cv::CurveLook</name>
    <message>
        <source>C of %1</source>
        <translation>%1 の C</translation>
    </message>
    <message>
        <source>Q of %1</source>
        <translation>%1 の Q</translation>
    </message>
    <message>
        <source>C_eff of %1, %2</source>
        <translation>%1 の C_eff (%2)</translation>
    </message>
    <message>
        <source>in voltage order</source>
        <translation>電圧順</translation>
    </message>
    <message>
        <source>block %1</source>
        <translation>ブロック %1</translation>
    </message>
</context>
<context>
    <name>cv::FileDialogs</name>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG 画像 (*.png)</translation>
    </message>
    <message>
        <source>SVG image (*.svg)</source>
        <translation>SVG 画像 (*.svg)</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文書 (*.pdf)</translation>
    </message>
    <message>
        <source>Measured data (%1)</source>
        <translation>測定データ (%1)</translation>
    </message>
</context>
<context>
    <name>cv::MosWindow</name>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>曲線</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>型</translation>
    </message>
    <message>
        <source>Depletion window [V]</source>
        <translation>空乏層の範囲 [V]</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>注記</translation>
    </message>
    <message>
        <source>high–low</source>
        <translation>高周波・低周波</translation>
    </message>
    <message>
        <source>conductance</source>
        <translation>コンダクタンス</translation>
    </message>
    <message>
        <source>MOS capacitor</source>
        <translation>MOS キャパシタ</translation>
    </message>
    <message>
        <source>from the shape</source>
        <translation>曲線の形から</translation>
    </message>
    <message>
        <source>The substrate&apos;s type</source>
        <translation>基板の伝導型</translation>
    </message>
    <message>
        <source>The oxide&apos;s relative permittivity</source>
        <translation>酸化膜の比誘電率</translation>
    </message>
    <message>
        <source>The semiconductor&apos;s relative permittivity</source>
        <translation>半導体の比誘電率</translation>
    </message>
    <message>
        <source>The intrinsic carrier density (silicon at 300 K: 1e16 m⁻³)</source>
        <translation>真性キャリア密度 (300 K のシリコン: 1e16 m⁻³)</translation>
    </message>
    <message>
        <source>The temperature for kT/q</source>
        <translation>kT/q に使う温度</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>The work-function difference: with it, the oxide charge</source>
        <translation>仕事関数差: 与えると酸化膜電荷を求めます</translation>
    </message>
    <message>
        <source>Area [m²]</source>
        <translation>面積 [m²]</translation>
    </message>
    <message>
        <source>from the file</source>
        <translation>ファイルの値</translation>
    </message>
    <message>
        <source>The gate&apos;s area; else the file&apos;s, or its IC-CAP header&apos;s W × L</source>
        <translation>ゲート面積 (空欄ならファイルの値、または IC-CAP ヘッダーの W × L)</translation>
    </message>
    <message>
        <source>Add files…</source>
        <translation>ファイルを追加…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Export results…</source>
        <translation>結果を書き出す…</translation>
    </message>
    <message>
        <source>Report (PDF)…</source>
        <translation>レポート (PDF)…</translation>
    </message>
    <message>
        <source>Add MOS C-V files</source>
        <translation>MOS の C-V ファイルを追加</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>結果を書き出す</translation>
    </message>
    <message>
        <source>JSON lines (*.json)</source>
        <translation>JSON Lines (*.json)</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>テキスト (*.txt)</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>レポートを保存</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文書 (*.pdf)</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>面積</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number</source>
        <translation>「%1」は数値ではありません</translation>
    </message>
    <message>
        <source>%1, from the shape</source>
        <translation>%1 (曲線の形から)</translation>
    </message>
    <message>
        <source>Dit by the %1 method</source>
        <translation>Dit (%1法)</translation>
    </message>
    <message>
        <source>No Dit: the area is needed, or a low-frequency curve</source>
        <translation>Dit なし: 面積、または低周波の曲線が必要です</translation>
    </message>
    <message>
        <source>No Dit: %1</source>
        <translation>Dit なし: %1</translation>
    </message>
    <message>
        <source>No curves: add the C-V files of MOS capacitors (a high-frequency curve, and a quasi-static one of the same device for the high–low Dit).</source>
        <translation>曲線がありません: MOS キャパシタの C-V ファイルを追加してください (高周波の曲線。高周波・低周波法の Dit には同じ素子の準静的曲線も)。</translation>
    </message>
    <message>
        <source>Type: %1</source>
        <translation>型: %1</translation>
    </message>
    <message>
        <source>Area: %1</source>
        <translation>面積: %1</translation>
    </message>
    <message>
        <source>low frequency</source>
        <translation>低周波</translation>
    </message>
    <message>
        <source>high frequency</source>
        <translation>高周波</translation>
    </message>
    <message>
        <source>low frequency (%1)</source>
        <translation>低周波 (%1)</translation>
    </message>
    <message>
        <source>high frequency (%1)</source>
        <translation>高周波 (%1)</translation>
    </message>
    <message>
        <source>Quantity</source>
        <translation>量</translation>
    </message>
</context>
<context>
    <name>cv::Report</name>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Colours</source>
        <translation>色</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>ファイル</translation>
    </message>
</context>
<context>
    <name>cv::ResultsTable</name>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>曲線</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>点数</translation>
    </message>
    <message>
        <source>Window [V]</source>
        <translation>フィット範囲 [V]</translation>
    </message>
    <message>
        <source>Window dependence</source>
        <translation>範囲依存性</translation>
    </message>
    <message>
        <source>C from</source>
        <translation>C の求め方</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>電位基準</translation>
    </message>
    <message>
        <source>not fitted</source>
        <translation>フィットなし</translation>
    </message>
    <message>
        <source>No run of points with a flat doping: type the fit window</source>
        <translation>ドーピング密度が一定の区間がありません: フィット範囲を入力してください</translation>
    </message>
    <message>
        <source>standard errors: N ± %1 m⁻³, V0 ± %2 V</source>
        <translation>標準誤差: N ± %1 m⁻³、V0 ± %2 V</translation>
    </message>
    <message>
        <source>How far N and V0 move over the windows near the chosen one</source>
        <translation>選んだ範囲の近くの範囲で N と V0 がどれだけ変わるか</translation>
    </message>
    <message>
        <source>given</source>
        <translation>指定</translation>
    </message>
    <message>
        <source>as measured</source>
        <translation>測定のまま</translation>
    </message>
    <message>
        <source>A MOS capacitor: double-click the row (or MOS…) to analyse it in the MOS window</source>
        <translation>MOS キャパシタです: 行をダブルクリック (または MOS…) すると MOS ウィンドウで解析します</translation>
    </message>
    <message>
        <source>%1 (%2 left out)</source>
        <translation>%1 (%2 件除外)</translation>
    </message>
    <message>
        <source>Left out by the Kramers–Kronig test:</source>
        <translation>Kramers–Kronig 検定で除外:</translation>
    </message>
</context>
<context>
    <name>cv::SeriesPlot</name>
    <message>
        <source>N and V0 against</source>
        <translation>N と V0 の横軸</translation>
    </message>
    <message>
        <source>frequency</source>
        <translation>周波数</translation>
    </message>
    <message>
        <source>temperature</source>
        <translation>温度</translation>
    </message>
    <message>
        <source>file order</source>
        <translation>ファイル順</translation>
    </message>
    <message>
        <source>Save image as…</source>
        <translation>画像を保存…</translation>
    </message>
    <message>
        <source>Save image</source>
        <translation>画像を保存</translation>
    </message>
    <message>
        <source>Reset view</source>
        <translation>表示をリセット</translation>
    </message>
    <message>
        <source>file</source>
        <translation>ファイル</translation>
    </message>
</context>
<context>
    <name>cv::SettingsPanel</name>
    <message>
        <source>Area [m²]</source>
        <translation>面積 [m²]</translation>
    </message>
    <message>
        <source>C unit</source>
        <translation>C の単位</translation>
    </message>
    <message>
        <source>from the file</source>
        <translation>ファイルの値</translation>
    </message>
    <message>
        <source>as the file gives it (series for Z)</source>
        <translation>ファイルのとおり (Z からは直列モデル)</translation>
    </message>
    <message>
        <source>series model</source>
        <translation>直列モデル</translation>
    </message>
    <message>
        <source>parallel model</source>
        <translation>並列モデル</translation>
    </message>
    <message>
        <source>C from</source>
        <translation>C の求め方</translation>
    </message>
    <message>
        <source>C at each frequency</source>
        <translation>各周波数の C</translation>
    </message>
    <message>
        <source>C_eff of Rs–(Rp‖CPE), Brug</source>
        <translation>Rs–(Rp‖CPE) の C_eff (Brug)</translation>
    </message>
    <message>
        <source>C_eff of Rs–(Rp‖CPE), Hsu–Mansfeld</source>
        <translation>Rs–(Rp‖CPE) の C_eff (Hsu–Mansfeld)</translation>
    </message>
    <message>
        <source>Q of Rs–(Rp‖CPE)</source>
        <translation>Rs–(Rp‖CPE) の Q</translation>
    </message>
    <message>
        <source>C of Rs–(Rp‖C)</source>
        <translation>Rs–(Rp‖C) の C</translation>
    </message>
    <message>
        <source>Spectra</source>
        <translation>スペクトル</translation>
    </message>
    <message>
        <source>one data set of the files added together</source>
        <translation>一緒に追加したファイルを一つのデータセットにする</translation>
    </message>
    <message>
        <source>Combine</source>
        <translation>結合</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参照電極</translation>
    </message>
    <message>
        <source>The reference electrode (or volts vs SHE): potentials on the SHE scale</source>
        <translation>参照電極 (または SHE 基準の電位 [V]): 電位を SHE 基準に換算します</translation>
    </message>
    <message>
        <source>for the RHE scale</source>
        <translation>RHE 基準用</translation>
    </message>
    <message>
        <source>Constants</source>
        <translation>物理定数</translation>
    </message>
    <message>
        <source>model (ε0 = 8.8454e-12, q = 1.6e-19)</source>
        <translation>モデルの値 (ε0 = 8.8454e-12, q = 1.6e-19)</translation>
    </message>
    <message>
        <source>Fit from [V]</source>
        <translation>フィット始点 [V]</translation>
    </message>
    <message>
        <source>automatic</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>Fit to [V]</source>
        <translation>フィット終点 [V]</translation>
    </message>
    <message>
        <source>widest straight run</source>
        <translation>最も広い直線区間</translation>
    </message>
    <message>
        <source>5 points at the least N_CV (V ≥ −0.5 V)</source>
        <translation>N_CV 最小付近の 5 点 (V ≥ −0.5 V)</translation>
    </message>
    <message>
        <source>How the fit window is chosen where none is typed</source>
        <translation>フィット範囲を入力しないときの範囲の選び方</translation>
    </message>
    <message>
        <source>Window rule</source>
        <translation>範囲の選び方</translation>
    </message>
    <message>
        <source>also C = C0/(1 − V/Vj)^m</source>
        <translation>C = C0/(1 − V/Vj)^m も当てはめる</translation>
    </message>
    <message>
        <source>Junction law</source>
        <translation>接合のべき乗則</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>面積</translation>
    </message>
    <message>
        <source>Fit from</source>
        <translation>フィット始点</translation>
    </message>
    <message>
        <source>Fit to</source>
        <translation>フィット終点</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number</source>
        <translation>「%1」は数値ではありません</translation>
    </message>
    <message>
        <source>εr is needed</source>
        <translation>εr が必要です</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>no</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>For files of impedance spectra at many potentials: C at each frequency, or the effective capacitance of a circuit fitted to each spectrum</source>
        <translation>多数の電位で測ったインピーダンススペクトルのファイルから: 各周波数の C、または各スペクトルにフィットした等価回路の実効容量</translation>
    </message>
    <message>
        <source>For one impedance spectrum per file: C-V curves across the files, the potential of each from its file</source>
        <translation>1 ファイル 1 スペクトルの場合: ファイルをまたいで C–V 曲線を作ります (電位は各ファイルから)</translation>
    </message>
    <message>
        <source>from the file (pF, nF, uF, F)</source>
        <translation>ファイルの単位 (pF, nF, uF, F)</translation>
    </message>
    <message>
        <source>The unit of a capacitance column that gives none</source>
        <translation>単位のない容量の列の単位</translation>
    </message>
    <message>
        <source>V unit</source>
        <translation>V の単位</translation>
    </message>
    <message>
        <source>from the file (mV, V)</source>
        <translation>ファイルの単位 (mV, V)</translation>
    </message>
    <message>
        <source>The unit of a voltage column that gives none</source>
        <translation>単位のない電圧の列の単位</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>列</translation>
    </message>
    <message>
        <source>by their names (or V,C as 1,2)</source>
        <translation>列名から (または V,C の番号 1,2)</translation>
    </message>
    <message>
        <source>The voltage and capacitance columns, counted from 1: 1,2</source>
        <translation>電圧と容量の列番号 (1 から): 1,2</translation>
    </message>
    <message>
        <source>Frequency [Hz]</source>
        <translation>周波数 [Hz]</translation>
    </message>
    <message>
        <source>every frequency</source>
        <translation>すべての周波数</translation>
    </message>
    <message>
        <source>Only the curves at the measuring frequency nearest this one</source>
        <translation>この値に最も近い測定周波数の曲線だけ</translation>
    </message>
    <message>
        <source>each sweep direction</source>
        <translation>掃引方向ごと</translation>
    </message>
    <message>
        <source>up only</source>
        <translation>上昇のみ</translation>
    </message>
    <message>
        <source>down only</source>
        <translation>下降のみ</translation>
    </message>
    <message>
        <source>any: one curve per frequency in voltage order</source>
        <translation>方向を問わない: 周波数ごとに電圧順の 1 曲線</translation>
    </message>
    <message>
        <source>The sweep directions kept; any, for files written in no sweep order</source>
        <translation>残す掃引方向。掃引順でないファイルには「方向を問わない」</translation>
    </message>
    <message>
        <source>Sweeps</source>
        <translation>掃引</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>周波数</translation>
    </message>
</context>
<context>
    <name>cv::SpectraWindow</name>
    <message>
        <source>Impedance spectra</source>
        <translation>インピーダンススペクトル</translation>
    </message>
    <message>
        <source>phase [°]</source>
        <translation>位相 [°]</translation>
    </message>
    <message>
        <source>phase</source>
        <translation>位相</translation>
    </message>
    <message>
        <source>Circuit</source>
        <translation>等価回路</translation>
    </message>
    <message>
        <source>Rs–(Rp‖CPE), Brug&apos;s C_eff</source>
        <translation>Rs–(Rp‖CPE)、Brug の C_eff</translation>
    </message>
    <message>
        <source>Rs–(Rp‖CPE), Hsu–Mansfeld C_eff</source>
        <translation>Rs–(Rp‖CPE)、Hsu–Mansfeld の C_eff</translation>
    </message>
    <message>
        <source>no circuit</source>
        <translation>回路なし</translation>
    </message>
    <message>
        <source>Impedance spectra — %1</source>
        <translation>インピーダンススペクトル — %1</translation>
    </message>
    <message>
        <source>; no circuit: </source>
        <translation>; 回路なし: </translation>
    </message>
    <message>
        <source>not determined</source>
        <translation>決定できず</translation>
    </message>
    <message>
        <source>Δ′, Δ″ [% of |Z|]</source>
        <translation>Δ′, Δ″ [|Z| の %]</translation>
    </message>
    <message>
        <source>residual</source>
        <translation>残差</translation>
    </message>
    <message>
        <source>Residuals and DRT of</source>
        <translation>残差と DRT:</translation>
    </message>
    <message>
        <source>; Kramers–Kronig not judged: </source>
        <translation>; Kramers–Kronig 判定なし: </translation>
    </message>
    <message>
        <source>; Kramers–Kronig valid</source>
        <translation>; Kramers–Kronig 妥当</translation>
    </message>
    <message>
        <source>; fails Kramers–Kronig: </source>
        <translation>; Kramers–Kronig 不合格: </translation>
    </message>
    <message>
        <source>log₁₀ τ [s],  τ = 1/(2πf)</source>
        <translation>log₁₀ τ [s]、 τ = 1/(2πf)</translation>
    </message>
    <message>
        <source>γ [Ω per unit of ln τ]</source>
        <translation>γ [Ω / ln τ の単位]</translation>
    </message>
    <message>
        <source>τ [s]</source>
        <translation>τ [s]</translation>
    </message>
    <message>
        <source>f [Hz]</source>
        <translation>f [Hz]</translation>
    </message>
    <message>
        <source>R [Ω]</source>
        <translation>R [Ω]</translation>
    </message>
    <message>
        <source>share [%]</source>
        <translation>割合 [%]</translation>
    </message>
    <message>
        <source>spurious</source>
        <translation>疑わしい</translation>
    </message>
    <message>
        <source>%1: no DRT: %2</source>
        <translation>%1: DRT なし: %2</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>no</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>スペクトル</translation>
    </message>
    <message>
        <source>Q or C</source>
        <translation>Q または C</translation>
    </message>
    <message>
        <source>Kramers–Kronig</source>
        <translation>Kramers–Kronig</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>注記</translation>
    </message>
    <message>
        <source>Use all points</source>
        <translation>全点を使う</translation>
    </message>
    <message>
        <source>Export spectra…</source>
        <translation>スペクトルを書き出す…</translation>
    </message>
    <message>
        <source>Export results…</source>
        <translation>結果を書き出す…</translation>
    </message>
    <message>
        <source>Report (PDF)…</source>
        <translation>レポート (PDF)…</translation>
    </message>
    <message>
        <source>JSON lines (*.json)</source>
        <translation>JSON Lines (*.json)</translation>
    </message>
    <message>
        <source>Export spectra</source>
        <translation>スペクトルを書き出す</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>結果を書き出す</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>レポートを保存</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文書 (*.pdf)</translation>
    </message>
    <message>
        <source>1 point left out</source>
        <translation>1 点を除外</translation>
    </message>
    <message>
        <source>%1 points left out</source>
        <translation>%1 点を除外</translation>
    </message>
    <message>
        <source>circuit fit</source>
        <translation>回路フィット</translation>
    </message>
    <message>
        <source>… %1 spectra in all</source>
        <translation>… 全 %1 スペクトル</translation>
    </message>
    <message>
        <source>%1 not determined</source>
        <translation>%1 は決定できず</translation>
    </message>
    <message>
        <source>no circuit, reason given: “%1”</source>
        <translation>回路なし。数値計算の理由 (原文): “%1”</translation>
    </message>
    <message>
        <source>not judged</source>
        <translation>判定なし</translation>
    </message>
    <message>
        <source>valid</source>
        <translation>妥当</translation>
    </message>
    <message>
        <source>✗ fails</source>
        <translation>✗ 不合格</translation>
    </message>
    <message>
        <source>DRT of %1</source>
        <translation>%1 の DRT</translation>
    </message>
    <message>
        <source>R∞ %1 Ω, R_pol %2 Ω, λ %3 (%4); τ = 1/(2πf)</source>
        <translation>R∞ %1 Ω、R_pol %2 Ω、λ %3 (%4); τ = 1/(2πf)</translation>
    </message>
    <message>
        <source>DRT fit (chosen)</source>
        <translation>DRT フィット (選択中)</translation>
    </message>
    <message>
        <source>Circuit: %1</source>
        <translation>等価回路: %1</translation>
    </message>
    <message>
        <source>Points left out: %1</source>
        <translation>除外した点: %1</translation>
    </message>
    <message>
        <source>τ = 1/(2πf)</source>
        <translation>τ = 1/(2πf)</translation>
    </message>
    <message>
        <source>DRT peaks of %1</source>
        <translation>%1 の DRT ピーク</translation>
    </message>
    <message>
        <source>no DRT: %1</source>
        <translation>DRT なし: %1</translation>
    </message>
    <message>
        <source>modified GCV, ρ = %1</source>
        <translation>修正一般化交差検証、ρ = %1</translation>
    </message>
    <message>
        <source>given</source>
        <translation>指定</translation>
    </message>
    <message>
        <source>A click on a point leaves it out of the fits; another click takes it back. Shift+drag: every point in the band.</source>
        <translation>点をクリックするとフィットから除外し、もう一度クリックすると戻します。シフトキーを押しながらドラッグすると範囲内の全点。</translation>
    </message>
</context>
<context>
    <name>cv::TForm1</name>
    <message>
        <source>Load measured data…</source>
        <translation>測定データを読み込む…</translation>
    </message>
    <message>
        <source>Load measured data</source>
        <translation>測定データを読み込む</translation>
    </message>
</context>
<context>
    <name>cv::Workbench</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Measured data</source>
        <translation>測定データ</translation>
    </message>
    <message>
        <source>Add files…</source>
        <translation>ファイルを追加…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Use N and Vbi</source>
        <translation>N と Vbi を使う</translation>
    </message>
    <message>
        <source>Puts the selected fit&apos;s N, V0, εr and A into the main window</source>
        <translation>選択したフィットの N、V0、εr、A をメインウィンドウに入れます</translation>
    </message>
    <message>
        <source>Export results…</source>
        <translation>結果を書き出す…</translation>
    </message>
    <message>
        <source>Report (PDF)…</source>
        <translation>レポート (PDF)…</translation>
    </message>
    <message>
        <source>Spectra…</source>
        <translation>スペクトル…</translation>
    </message>
    <message>
        <source>A file&apos;s impedance spectra, with an equivalent circuit fitted</source>
        <translation>ファイルのインピーダンススペクトルと、フィットした等価回路</translation>
    </message>
    <message>
        <source>Admittance…</source>
        <translation>アドミタンス…</translation>
    </message>
    <message>
        <source>C against frequency at many temperatures: trap energies and the density of states</source>
        <translation>多数の温度での C 対 周波数から、トラップの活性化エネルギーと状態密度を求めます</translation>
    </message>
    <message>
        <source>Open impedance spectra</source>
        <translation>インピーダンススペクトルを開く</translation>
    </message>
    <message>
        <source>Add C-f files</source>
        <translation>C–f ファイルを追加</translation>
    </message>
    <message>
        <source>%1 files combined (%2 …)</source>
        <translation>%1 ファイルを結合 (%2 …)</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 ファイル</translation>
    </message>
    <message>
        <source>Add measured data</source>
        <translation>測定データを追加</translation>
    </message>
    <message>
        <source>Loading cancelled</source>
        <translation>読み込みを中止しました</translation>
    </message>
    <message>
        <source>%1 files, %2 curves, %3 shown</source>
        <translation>%1 ファイル、%2 曲線、%3 表示中</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>結果を書き出す</translation>
    </message>
    <message>
        <source>JSON lines (*.json)</source>
        <translation>JSON Lines (*.json)</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>レポートを保存</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文書 (*.pdf)</translation>
    </message>
    <message>
        <source>MOS…</source>
        <translation>MOS…</translation>
    </message>
    <message>
        <source>MOS capacitors: Cox and tox, flat band, doping, threshold and interface traps</source>
        <translation>MOS キャパシタ: Cox と tox、フラットバンド、ドーピング、しきい値、界面準位</translation>
    </message>
    <message>
        <source>Add MOS C-V files</source>
        <translation>MOS の C-V ファイルを追加</translation>
    </message>
    <message numerus="yes">
        <source>%n curve(s) look like MOS capacitors: analyse them as such</source>
        <translation>
            <numerusform>%n 本の曲線が MOS キャパシタのようです: MOS として解析します</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 — passed over: %2</source>
        <translation>%1 — 読み飛ばし: %2</translation>
    </message>
    <message numerus="yes">
        <source> — %n file(s) could not be read</source>
        <translation>
            <numerusform> — %n 個のファイルを読めませんでした</numerusform>
        </translation>
    </message>
    <message>
        <source>Main window: N = %1 m⁻³, Vbi = %2 V (rounded to their uncertainty), εr = %3, A = %4 m² from %5</source>
        <translation>メインウィンドウへ: N = %1 m⁻³、Vbi = %2 V (不確かさに合わせて丸め)、εr = %3、A = %4 m² (%5 から)</translation>
    </message>
    <message>
        <source>No fit to use: no curve shown has one</source>
        <translation>使えるフィットがありません: 表示中の曲線にフィットがありません</translation>
    </message>
    <message>
        <source>Check…</source>
        <translation>チェック…</translation>
    </message>
    <message>
        <source>Check all curves, none, or those like the current one</source>
        <translation>すべての曲線、なし、または現在の曲線と同じ条件の曲線をチェックします</translation>
    </message>
    <message>
        <source>All curves</source>
        <translation>すべての曲線</translation>
    </message>
    <message>
        <source>No curve</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Choose a curve in the list first</source>
        <translation>先に一覧で曲線を選んでください</translation>
    </message>
    <message>
        <source>Only the current curve&apos;s frequency</source>
        <translation>現在の曲線と同じ周波数だけ</translation>
    </message>
    <message>
        <source>Only the current curve&apos;s sweep direction</source>
        <translation>現在の曲線と同じ掃引方向だけ</translation>
    </message>
    <message>
        <source>Only the current curve&apos;s file</source>
        <translation>現在の曲線と同じファイルだけ</translation>
    </message>
</context>
<context>
    <name>cv::WorkbenchPlots</name>
    <message>
        <source>1/C² − fit [F⁻²]</source>
        <translation>1/C² − フィット [F⁻²]</translation>
    </message>
    <message>
        <source>residual</source>
        <translation>残差</translation>
    </message>
    <message>
        <source>(fit window: Shift+drag, or drag its edges)</source>
        <translation>(フィット範囲: Shift+ドラッグで選択、端をドラッグで移動)</translation>
    </message>
</context>
</TS>
